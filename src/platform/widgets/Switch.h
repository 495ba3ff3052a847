// Switch: an on/off control drawn as a sliding pill (94 by 27 points). A click flips it and calls the
// value-changed action; setOn from code does not.
//
// Thread: main.
#pragma once

#include <QAbstractButton>
#include <functional>

class Switch : public QAbstractButton {
    Q_OBJECT
public:
    explicit Switch(QWidget* parent = nullptr);

    bool isOn() const { return isChecked(); }
    void setOn(bool on, bool animated);
    // Called after every change the user makes.
    void setValueChangedAction(std::function<void()> action) { action_ = std::move(action); }

    QSize sizeHint() const override { return {94, 27}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::function<void()> action_;
};
