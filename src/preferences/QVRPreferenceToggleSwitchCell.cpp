/*
 * Keeps an on/off switch in step with the row's stored value. setData reads the value to set the
 * switch. When the user flips it, the switch's value-changed action calls changedSwitch, which
 * stores the row's "TrueValue" or "FalseValue", or plain true/false, through setValue.
 */
#include "preferences/QVRPreferenceToggleSwitchCell.h"

#include "platform/Log.h"
#include "platform/UserDefaults.h"
#include "platform/widgets/Switch.h"
#include "preferences/QVRPreferenceValues.h"

QVRPreferenceToggleSwitchCell::QVRPreferenceToggleSwitchCell(const QString& reuseIdentifier, QWidget* parent)
    : QVRPreferenceCell(reuseIdentifier, parent), _switch(new Switch(this)) {
    setSelectionStyle(SelectionStyle::None);
    _switch->move(208 - kInset, 9);
    // The title's width stops 14 short of the switch's left edge, so a long title does not run
    // under the switch.
    textLabel()->resize(208 - kInset - 14, kHeight);
    _switch->setValueChangedAction([this] { changedSwitch(); });
}

void QVRPreferenceToggleSwitchCell::setData(const QVariantMap& data) {
    QVRPreferenceCell::setData(data);
    setText(title());
    const QVariant v = value();
    bool on;
    // Example: a stored text "YES" with "TrueValue" "YES" shows on. A stored true shows on
    // whatever "TrueValue" is. A stored 1 with no "TrueValue" is left to boolFromVariant.
    if (v.typeId() == QMetaType::Bool)
        on = v.toBool();
    else if (trueValue().isValid())
        on = QVRPreferenceValues::contentEqual(v, trueValue());
    else
        on = UserDefaults::boolFromVariant(v);
    _switch->setOn(on, false);
}

void QVRPreferenceToggleSwitchCell::changedSwitch() {
    plumeoLog(QStringLiteral("change switch"));
    if (_switch->isOn())
        setValue(trueValue().isValid() ? trueValue() : QVariant(true));
    else
        setValue(falseValue().isValid() ? falseValue() : QVariant(false));
}
