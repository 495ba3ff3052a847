// NavigationStack: a stack of screens under a bar. The bar shows the top screen's title (its window
// title, followed as it changes), a Back control whenever more than one screen is stacked, and an
// optional right-hand button. Back pops the top screen.
//
// Thread: main. The stack owns every screen pushed onto it; a popped screen is deleted.
#pragma once

#include <QPushButton>
#include <QStackedWidget>
#include <QWidget>
#include <functional>

class QLabel;

class NavigationStack : public QWidget {
    Q_OBJECT
public:
    explicit NavigationStack(QWidget* parent = nullptr);

    // The stack that holds `widget` (or one of its ancestors), or nullptr.
    static NavigationStack* navigationStackOf(const QWidget* widget);

    // Takes ownership of `screen` and shows it on top.
    void pushViewController(QWidget* screen, bool animated);
    // Removes and deletes the top screen; false when only the root screen is left.
    bool popViewController(bool animated);

    int count() const { return stack_->count(); }
    QWidget* topViewController() const;
    QString title() const;

    // A button at the right of the bar; an empty text removes it.
    void setRightButton(const QString& text, std::function<void()> action);

    QPushButton* backButton() const { return back_; }
    QPushButton* rightButton() const { return right_; }

    static constexpr int kBarHeight = 44;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void updateBar();

    QPushButton* const back_;
    QLabel* const title_;
    QPushButton* const right_;
    QStackedWidget* const stack_;
    std::function<void()> rightAction_;
};
