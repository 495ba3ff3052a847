// Slider: a horizontal slider over a floating-point range. The position is kept as a float and shown
// on a track of fine integer steps. Changes made by the user (dragging, clicking, keys) call the
// value-changed action continuously; setValue from code does not.
//
// Thread: main.
#pragma once

#include <QWidget>
#include <functional>

class QSlider;

class Slider : public QWidget {
    Q_OBJECT
public:
    explicit Slider(QWidget* parent = nullptr);

    // A range whose maximum lies below its minimum is treated as empty (maximum = minimum);
    // values that are not finite read as 0.
    void setMinimumValue(float value);
    void setMaximumValue(float value);
    float minimumValue() const { return min_; }
    float maximumValue() const { return max_; }
    // Clamped to the range.
    void setValue(float value, bool animated);
    float value() const { return value_; }
    // The position as a share of the track, 0 to 1.
    double fraction() const;

    void setValueChangedAction(std::function<void()> action) { action_ = std::move(action); }
    QSlider* track() const { return track_; }

    static constexpr int kSteps = 10000;

private:
    void showValue();

    QSlider* const track_;
    float min_ = 0, max_ = 1, value_ = 0;
    bool updating_ = false;
    std::function<void()> action_;
};
