/*
 * Keeps a copy of one settings specifier and reads its entries. value reads through UserDefaults
 * under "Key", and setValue writes through QVRPreferenceValues::store, reporting a failed write by
 * signal. Subclasses override setData to refresh their controls and tableViewController to handle
 * taps.
 */
#include "preferences/QVRPreferenceCell.h"

#include "platform/Log.h"
#include "platform/UserDefaults.h"
#include "preferences/QVRPreferenceValues.h"

QVRPreferenceCell::QVRPreferenceCell(const QString& reuseIdentifier, QWidget* parent)
    : TableViewCell(reuseIdentifier, parent) {}

void QVRPreferenceCell::setData(const QVariantMap& data) { _data = data; }

void QVRPreferenceCell::tableViewController(QVRPreferenceTableViewController*, TableView*, const IndexPath&) {
}

// An entry of another type, such as a numeric "Title", reads as empty, so type, title and key only
// ever yield strings.
QString QVRPreferenceCell::textEntry(const char* name) const {
    const QVariant v = _data.value(QLatin1String(name));
    return v.typeId() == QMetaType::QString ? v.toString() : QString();
}

QString QVRPreferenceCell::type() const { return textEntry("Type"); }
QString QVRPreferenceCell::title() const { return textEntry("Title"); }
QString QVRPreferenceCell::key() const { return textEntry("Key"); }
QVariantList QVRPreferenceCell::titles() const { return _data.value(QStringLiteral("Titles")).toList(); }
QVariantList QVRPreferenceCell::values() const { return _data.value(QStringLiteral("Values")).toList(); }
QVariant QVRPreferenceCell::defaultValue() const { return _data.value(QStringLiteral("DefaultValue")); }
QVariant QVRPreferenceCell::trueValue() const { return _data.value(QStringLiteral("TrueValue")); }
QVariant QVRPreferenceCell::falseValue() const { return _data.value(QStringLiteral("FalseValue")); }

QVariant QVRPreferenceCell::value() const {
    const QString k = key();
    // For example, a specifier with no "Key" and a "Value" of 3 shows 3; an invalid result falls
    // through to "DefaultValue".
    const QVariant v =
        k.isEmpty() ? _data.value(QStringLiteral("Value")) : UserDefaults::standard().objectForKey(k);
    return v.isValid() ? v : defaultValue();
}

void QVRPreferenceCell::setValue(const QVariant& newValue) {
    // The failure message is passed on with the key; nothing is retried here.
    if (const Status saved = QVRPreferenceValues::store(key(), newValue); !saved)
        emit valueNotSaved(key(), saved.message());
}

bool QVRPreferenceCell::isEqualObj(const QVariant& a, const QVariant& b) {
    return QVRPreferenceValues::contentEqual(a, b);
}
