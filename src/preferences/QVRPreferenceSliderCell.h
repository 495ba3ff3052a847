// QVRPreferenceSliderCell: a "PSSliderSpecifier" row, a slider from "MinimumValue" to "MaximumValue"
// at the row's value (each read as a number; absent or unreadable reads 0). Every move the user makes
// stores the position as a real number.
//
// Thread: main. The slider is a child of the cell.
#pragma once

#include "preferences/QVRPreferenceCell.h"

class Slider;

class QVRPreferenceSliderCell : public QVRPreferenceCell {
    Q_OBJECT
public:
    explicit QVRPreferenceSliderCell(const QString& reuseIdentifier, QWidget* parent = nullptr);

    void setData(const QVariantMap& data) override;
    void changedSlider();

    QVariant minimumValue() const;
    QVariant maximumValue() const;
    Slider* control() const { return _slider; }

private:
    Slider* const _slider;
};
