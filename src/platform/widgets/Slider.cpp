/*
 * Keeps min_, max_ and value_ as floats and mirrors value_ onto a QSlider that runs from 0 to
 * kSteps. A user move maps the step back to a float and calls the action. Code changes go through
 * showValue, which sets updating_ so that the track's valueChanged neither overwrites value_ nor
 * calls the action.
 */
#include "platform/widgets/Slider.h"

#include <QHBoxLayout>
#include <QSlider>
#include <cmath>

namespace {
float finite(float v) { return std::isfinite(v) ? v : 0.0f; }
}  // namespace

Slider::Slider(QWidget* parent) : QWidget(parent), track_(new QSlider(Qt::Horizontal, this)) {
    track_->setRange(0, kSteps);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(track_);
    connect(track_, &QSlider::valueChanged, this, [this](int step) {
        if (updating_) return;
        // With min 0 and max 2, step 2500 gives 0 + 0.25 × 2 = 0.5; an empty range always gives
        // min_.
        value_ = max_ > min_ ? min_ + float(double(step) / kSteps * (double(max_) - double(min_))) : min_;
        if (action_) action_();
    });
}

void Slider::setMinimumValue(float value) {
    min_ = finite(value);
    if (max_ < min_) max_ = min_;
    // Re-clamps the present value into the new range and moves the track to match.
    setValue(value_, false);
}

void Slider::setMaximumValue(float value) {
    max_ = std::max(finite(value), min_);
    setValue(value_, false);
}

void Slider::setValue(float value, bool) {
    value_ = std::clamp(finite(value), min_, max_);
    showValue();
}

double Slider::fraction() const {
    return max_ > min_ ? (double(value_) - min_) / (double(max_) - min_) : 0.0;
}

void Slider::showValue() {
    updating_ = true;
    // Rounded to the nearest step: a fraction of 0.33333 shows as step 3333.
    track_->setValue(int(std::lround(fraction() * kSteps)));
    updating_ = false;
}
