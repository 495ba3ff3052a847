#include "platform/widgets/AlertView.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace {

constexpr int kWidth = 284;  // as wide as an alert on a 320-point screen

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
    : QDialog(parent) {
    setWindowTitle(title);
    setWindowModality(Qt::WindowModal);
    setObjectName(QStringLiteral("alertView"));
    setFixedWidth(kWidth);
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral(
        "AlertView { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #3c4a6b, stop:1 #25304a); }"
        "QLabel { color: white; }"
        "QPushButton { color: white; font-weight: bold; min-height: 30px; padding: 4px 10px;"
        " background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #7b8cae, stop:1 #4f6187);"
        " border: 1px solid #1c2438; border-radius: 7px; }"
        "QPushButton:pressed { background: #3b4a6b; }"
        "QPushButton:focus { border-color: #cfd8ea; }"));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(14, 14, 14, 14);
    layout->setSpacing(8);
    auto* titleLabel = plainLabel(title, 17, true);
    titleLabel->setObjectName(QStringLiteral("alertTitle"));
    titleLabel->setVisible(!title.isEmpty());
    layout->addWidget(titleLabel);
    auto* messageLabel = plainLabel(message, 14, false);
    messageLabel->setObjectName(QStringLiteral("alertMessage"));
    messageLabel->setVisible(!message.isEmpty());
    layout->addWidget(messageLabel);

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
        connect(button, &QPushButton::clicked, this, [this, i] { dismissWithClickedButtonIndex(i); });
        row->addWidget(button);
        buttons_.append(button);
    }
    // Return presses the cancel button; an alert without one has no default button.
    if (hasCancel_) buttons_.first()->setDefault(true);
}

QPushButton* AlertView::buttonAtIndex(int index) const {
    return index >= 0 && index < buttons_.size() ? buttons_[index] : nullptr;
}

QString AlertView::buttonTitleAtIndex(int index) const {
    const QPushButton* button = buttonAtIndex(index);
    return button ? button->text() : QString();
}

QString AlertView::title() const { return findChild<QLabel*>(QStringLiteral("alertTitle"))->text(); }

QString AlertView::message() const { return findChild<QLabel*>(QStringLiteral("alertMessage"))->text(); }

void AlertView::dismissWithClickedButtonIndex(int index) {
    if (dismissed_) return;
    dismissed_ = true;
    hide();
    deleteLater();
    if (index >= 0 && index < buttons_.size()) emit didDismissWithButtonIndex(index);
}

void AlertView::reject() {
    // Escape and the window's close button: the cancel button, when there is one.
    if (hasCancel_) dismissWithClickedButtonIndex(0);
}
