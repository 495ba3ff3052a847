/*
 * Builds a bar (Back button, centred title, right button) above a QStackedWidget whose last widget
 * is the top screen. Pushing appends a screen, shows it and installs this object as its event
 * filter so title changes reach the bar. Popping removes the last screen and defers its deletion.
 * updateBar is the one place that brings the bar in line with the stack, so every change to the
 * stack or to the right button ends by calling it.
 */
#include "platform/widgets/NavigationStack.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

NavigationStack::NavigationStack(QWidget* parent)
    : QWidget(parent),
      back_(new QPushButton(QStringLiteral("Back"))),
      title_(new QLabel),
      right_(new QPushButton),
      stack_(new QStackedWidget) {
    auto* bar = new QWidget;
    bar->setObjectName(QStringLiteral("navigationBar"));
    bar->setFixedHeight(kBarHeight);
    bar->setAttribute(Qt::WA_StyledBackground);
    // The style sheet sits on the bar, so its QPushButton rules reach only the bar's own buttons,
    // not the screens in the stack beside it.
    bar->setStyleSheet(QStringLiteral(
        "QWidget#navigationBar { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #b0bccd, stop:1 "
        "#6d84a2); }"
        "QPushButton { color: white; font-weight: bold; background: #5f7797; border: 1px solid #3d5170;"
        " border-radius: 5px; padding: 4px 8px; }"));
    QFont f = title_->font();
    f.setBold(true);
    f.setPixelSize(20);
    title_->setFont(f);
    // Plain text, so a screen's window title is never read as markup.
    title_->setTextFormat(Qt::PlainText);
    title_->setStyleSheet(QStringLiteral("color: white"));
    title_->setAlignment(Qt::AlignCenter);
    auto* barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(6, 0, 6, 0);
    barLayout->addWidget(back_);
    barLayout->addWidget(title_, 1);
    barLayout->addWidget(right_);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(bar);
    layout->addWidget(stack_, 1);
    // Back goes through the same pop as code does, so at the root it does nothing (and is hidden
    // anyway).
    connect(back_, &QPushButton::clicked, this, [this] { popViewController(true); });
    connect(right_, &QPushButton::clicked, this, [this] {
        if (rightAction_) rightAction_();
    });
    updateBar();
}

NavigationStack* NavigationStack::navigationStackOf(const QWidget* widget) {
    // The walk starts at the parent, so passing a NavigationStack itself finds an enclosing stack,
    // not that one; screens are found because they live inside stack_.
    for (QWidget* w = widget ? widget->parentWidget() : nullptr; w; w = w->parentWidget())
        if (auto* stack = qobject_cast<NavigationStack*>(w)) return stack;
    return nullptr;
}

void NavigationStack::pushViewController(QWidget* screen, bool) {
    if (!screen) return;
    stack_->addWidget(screen);
    stack_->setCurrentWidget(screen);
    // The filter lets eventFilter see the screen's WindowTitleChange, so the bar's title follows
    // it.
    screen->installEventFilter(this);
    updateBar();
}

bool NavigationStack::popViewController(bool) {
    // The root stays: with two screens, index 1 is removed, index 0 becomes current and Back
    // hides; with one or none, nothing changes.
    if (stack_->count() <= 1) return false;
    QWidget* top = stack_->widget(stack_->count() - 1);
    stack_->removeWidget(top);
    // Hidden at once, because deleteLater only runs once control returns to the event loop.
    top->hide();
    top->deleteLater();  // the pop may come from inside the screen's own handler
    stack_->setCurrentIndex(stack_->count() - 1);
    updateBar();
    return true;
}

QWidget* NavigationStack::topViewController() const {
    return stack_->count() ? stack_->widget(stack_->count() - 1) : nullptr;
}

QString NavigationStack::title() const { return title_->text(); }

void NavigationStack::setRightButton(const QString& text, std::function<void()> action) {
    right_->setText(text);
    rightAction_ = std::move(action);
    updateBar();
}

bool NavigationStack::eventFilter(QObject* watched, QEvent* event) {
    // Only the top screen's title is followed; a screen below is read afresh by updateBar when it
    // comes back on top.
    if (event->type() == QEvent::WindowTitleChange && watched == topViewController()) updateBar();
    return QWidget::eventFilter(watched, event);
}

void NavigationStack::updateBar() {
    QWidget* top = topViewController();
    title_->setText(top ? top->windowTitle() : QString());
    back_->setVisible(stack_->count() > 1);
    // The button shows only while its text is non-empty; clearing the text hides it but keeps the
    // stored action.
    right_->setVisible(!right_->text().isEmpty());
}
