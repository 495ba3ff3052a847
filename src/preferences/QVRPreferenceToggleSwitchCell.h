// QVRPreferenceToggleSwitchCell: a "PSToggleSwitchSpecifier" row, the "Title" with an on/off switch.
// On is shown when the value is a true/false value that is true, or equals "TrueValue" (texts
// case-sensitively); without "TrueValue" the defaults' boolean reading decides. Switching stores
// "TrueValue"/"FalseValue", or true/false when the row names none.
//
// Thread: main. The switch is a child of the cell.
#pragma once

#include "preferences/QVRPreferenceCell.h"

class Switch;

class QVRPreferenceToggleSwitchCell : public QVRPreferenceCell {
    Q_OBJECT
public:
    explicit QVRPreferenceToggleSwitchCell(const QString& reuseIdentifier, QWidget* parent = nullptr);

    void setData(const QVariantMap& data) override;
    void changedSwitch();

    Switch* control() const { return _switch; }

private:
    Switch* const _switch;
};
