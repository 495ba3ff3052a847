/*
 * Keeps a slider's range and position in step with the row's specifier and stores each move the
 * user makes as a double through the base setValue.
 */
#include "preferences/QVRPreferenceSliderCell.h"

#include "platform/widgets/Slider.h"
#include "preferences/QVRPreferenceValues.h"

using QVRPreferenceValues::floatValue;

QVRPreferenceSliderCell::QVRPreferenceSliderCell(const QString& reuseIdentifier, QWidget* parent)
    : QVRPreferenceCell(reuseIdentifier, parent), _slider(new Slider(this)) {
    // A slider row never uses the blue selection style.
    setSelectionStyle(SelectionStyle::None);
    _slider->setGeometry(20 - kInset, 2, 280, 40);
    _slider->setValueChangedAction([this] { changedSlider(); });
}

QVariant QVRPreferenceSliderCell::minimumValue() const { return _data.value(QStringLiteral("MinimumValue")); }
QVariant QVRPreferenceSliderCell::maximumValue() const { return _data.value(QStringLiteral("MaximumValue")); }

void QVRPreferenceSliderCell::setData(const QVariantMap& data) {
    QVRPreferenceCell::setData(data);
    // The range goes in before the position, which is clamped to it.
    _slider->setMinimumValue(floatValue(minimumValue()));
    _slider->setMaximumValue(floatValue(maximumValue()));
    // The position comes from value(), which is the stored value or else "DefaultValue"; an
    // unreadable one reads as 0.
    _slider->setValue(floatValue(value()), false);
}

// Stores even a whole-number position as a double, so 5 is stored as 5.0.
void QVRPreferenceSliderCell::changedSlider() { setValue(QVariant(double(_slider->value()))); }
