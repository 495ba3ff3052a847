/*
 * Builds a modal-looking alert as a child widget covering its parent: a dimmed backdrop painted by
 * the AlertView, and a fixed-width card holding plain-text labels and buttons. A parent event
 * filter keeps it sized to the window, event and keyPressEvent swallow shortcuts and keys, and
 * focusNextPrevChild keeps Tab inside the buttons. Every button, Escape, Return and close funnel
 * into dismissWithClickedButtonIndex, which runs once, hides, schedules deletion, hands focus to
 * the alert beneath and emits the index.
 */
#include "platform/widgets/AlertView.h"

#include <QBoxLayout>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>

namespace {

constexpr int kWidth = 284;  // as wide as an alert on a 320-point screen

// Plain text keeps markup in titles and messages literal; word wrap lets long text grow downwards
// within the card's fixed width.
QLabel* plainLabel(const QString& text, int pixelSize, bool bold) {
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(Qt::NoTextInteraction);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    label->setFont(font);
    return label;
}

}  // namespace

AlertView::AlertView(const QString& title, const QString& message, const QString& cancelButtonTitle,
                     const QStringList& otherButtonTitles, QWidget* parent)
    : QWidget(parent), card_(new QWidget(this)) {
    setObjectName(QStringLiteral("alertView"));
    // Mouse events the alert does not use stop here instead of passing to the window beneath.
    setAttribute(Qt::WA_NoMousePropagation);
    setFocusPolicy(Qt::StrongFocus);
    hide();  // until show()
    card_->setObjectName(QStringLiteral("alertCard"));
    card_->setFixedWidth(kWidth);
    card_->setAttribute(Qt::WA_StyledBackground);
    card_->setStyleSheet(QStringLiteral(
        "#alertCard { border: 1px solid #1c2438; border-radius: 10px;"
        " background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #3c4a6b, stop:1 #25304a); }"
        "QLabel { color: white; background: transparent; }"
        "QPushButton { color: white; font-weight: bold; min-height: 30px; padding: 4px 10px;"
        " background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #7b8cae, stop:1 #4f6187);"
        " border: 1px solid #1c2438; border-radius: 7px; }"
        "QPushButton:pressed { background: #3b4a6b; }"
        "QPushButton:focus { border-color: #cfd8ea; }"));

    auto* layout = new QVBoxLayout(card_);
    layout->setContentsMargins(14, 14, 14, 14);
    layout->setSpacing(8);
    titleLabel_ = plainLabel(title, 17, true);
    titleLabel_->setObjectName(QStringLiteral("alertTitle"));
    titleLabel_->setVisible(!title.isEmpty());
    layout->addWidget(titleLabel_);
    messageLabel_ = plainLabel(message, 14, false);
    messageLabel_->setObjectName(QStringLiteral("alertMessage"));
    messageLabel_->setVisible(!message.isEmpty());
    layout->addWidget(messageLabel_);

    // The cancel title goes first so it is index 0; for example cancel "No" with others "Yes" and
    // "Later" numbers them 0, 1, 2, and three buttons stack in a column.
    QStringList titles = otherButtonTitles;
    hasCancel_ = !cancelButtonTitle.isEmpty();
    if (hasCancel_) titles.prepend(cancelButtonTitle);
    // Two buttons side by side, three or more one under the other.
    auto* row = new QBoxLayout(titles.size() <= 2 ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    row->setSpacing(8);
    layout->addSpacing(4);
    layout->addLayout(row);
    for (int i = 0; i < titles.size(); ++i) {
        auto* button = new QPushButton(titles[i]);
        button->setObjectName(QStringLiteral("alertButton%1").arg(i));
        button->setAutoDefault(false);
        // Each lambda captures its own i, so button i reports index i.
        connect(button, &QPushButton::clicked, this, [this, i] { dismissWithClickedButtonIndex(i); });
        row->addWidget(button);
        buttons_.append(button);
    }
    // Watching the parent lets eventFilter follow the window's resizes.
    if (parent) parent->installEventFilter(this);
}

QPushButton* AlertView::buttonAtIndex(int index) const {
    return index >= 0 && index < buttons_.size() ? buttons_[index] : nullptr;
}

QString AlertView::buttonTitleAtIndex(int index) const {
    const QPushButton* button = buttonAtIndex(index);
    return button ? button->text() : QString();
}

QString AlertView::title() const { return titleLabel_->text(); }

QString AlertView::message() const { return messageLabel_->text(); }

QList<AlertView*> AlertView::alertsOver(const QWidget* window) {
    QList<AlertView*> alerts;
    if (!window) return alerts;
    // Only direct children, in the parent's child order; hidden or already dismissed alerts are
    // left out.
    for (AlertView* alert : window->findChildren<AlertView*>(Qt::FindDirectChildrenOnly))
        if (alert->isVisible() && !alert->dismissed_) alerts.append(alert);
    return alerts;
}

void AlertView::dismissWithClickedButtonIndex(int index) {
    // dismissed_ is set before anything else so a receiver that calls back in, or a second key
    // press, does nothing; deleteLater keeps this object alive until the emit below is done.
    if (dismissed_) return;
    dismissed_ = true;
    hide();
    deleteLater();
    // The alert below, if any, takes the keys again.
    const QList<AlertView*> below = alertsOver(parentWidget());
    if (!below.isEmpty()) below.last()->setFocus(Qt::OtherFocusReason);
    if (index >= 0 && index < buttons_.size()) emit didDismissWithButtonIndex(index);
}

void AlertView::reject() {
    if (hasCancel_) dismissWithClickedButtonIndex(0);
}

void AlertView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Covers the parent and centres the card; for example a 320x480 window and a 284x150 card put
    // the card at (18, 165).
    if (parentWidget()) setGeometry(parentWidget()->rect());
    card_->adjustSize();
    card_->move((width() - card_->width()) / 2, (height() - card_->height()) / 2);
    raise();
    setFocus(Qt::OtherFocusReason);
}

bool AlertView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize && isVisible()) {
        setGeometry(parentWidget()->rect());
        card_->move((width() - card_->width()) / 2, (height() - card_->height()) / 2);
    }
    return QWidget::eventFilter(watched, event);
}

bool AlertView::event(QEvent* event) {
    // The window's shortcuts (Space takes a picture, ...) do not reach the screen beneath; quitting does.
    if (event->type() == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Accepting ShortcutOverride makes Qt deliver the key to keyPressEvent instead of firing a
        // window shortcut; only the quit keys are left to go through.
        if (!key->matches(QKeySequence::Quit) &&
            !(key->key() == Qt::Key_Q && key->modifiers() == Qt::ControlModifier)) {
            event->accept();
            return true;
        }
    }
    return QWidget::event(event);
}

void AlertView::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Escape:
            reject();
            return;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // The focused button, else the cancel button.
            for (int i = 0; i < buttons_.size(); ++i)
                if (buttons_[i]->hasFocus()) return dismissWithClickedButtonIndex(i);
            reject();
            return;
        default:
            event->accept();  // nothing passes to the screen beneath
    }
}

void AlertView::closeEvent(QCloseEvent* event) {
    // Ignoring the close keeps the widget from closing on its own; reject decides, and does
    // nothing without a cancel button.
    event->ignore();
    reject();
}

bool AlertView::focusNextPrevChild(bool next) {
    // Tab cycles among the alert's buttons and never leaves for the screen beneath.
    if (buttons_.isEmpty()) return true;
    int at = -1;
    for (int i = 0; i < buttons_.size(); ++i)
        if (buttons_[i]->hasFocus()) at = i;
    const int n = int(buttons_.size());
    // With three buttons, Tab from index 2 goes to (2 + 1) % 3 = 0, Shift+Tab from 0 to (0 + 2) %
    // 3 = 2; with none focused, Tab picks the first and Shift+Tab the last.
    at = at < 0 ? (next ? 0 : n - 1) : (at + (next ? 1 : n - 1)) % n;
    buttons_[at]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

void AlertView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // A translucent black wash over the whole window; the card draws its own styled background on
    // top.
    painter.fillRect(rect(), QColor(0, 0, 0, 110));
}
