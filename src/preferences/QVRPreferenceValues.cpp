/*
 * Compares, reads and stores property-list values for the preference cells by sorting Qt's type
 * ids into a few kinds. contentEqual works by kind and recurses into lists and dictionaries.
 * indexOfValue, floatValue and displayText build on the same kinds. Only store touches shared
 * state, the standard user defaults: it skips a write when sameValue finds the stored value
 * unchanged.
 */
#include "preferences/QVRPreferenceValues.h"

#include "platform/UserDefaults.h"

#include <cmath>

namespace QVRPreferenceValues {
namespace {
enum class Kind { Absent, Text, Number, Boolean, List, Dictionary, Other };

// Folds every integer and floating type into Number, and both list types into List. Any type
// outside the property-list set falls into Other.
Kind kindOf(const QVariant& v) {
    switch (v.typeId()) {
        case QMetaType::UnknownType:
            return Kind::Absent;
        case QMetaType::QString:
            return Kind::Text;
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Float:
        case QMetaType::Double:
            return Kind::Number;
        case QMetaType::Bool:
            return Kind::Boolean;
        case QMetaType::QVariantList:
        case QMetaType::QStringList:
            return Kind::List;
        case QMetaType::QVariantMap:
            return Kind::Dictionary;
        default:
            return Kind::Other;
    }
}

// Only asked about values already of kind Number, so anything not floating is one of the integer
// types.
bool isInteger(const QVariant& v) {
    return v.typeId() != QMetaType::Float && v.typeId() != QMetaType::Double;
}
}  // namespace

bool contentEqual(const QVariant& a, const QVariant& b) {
    const Kind k = kindOf(a);
    if (k != kindOf(b)) return false;
    switch (k) {
        case Kind::Absent:
            return true;
        case Kind::Text:
            return a.toString() == b.toString();
        case Kind::Boolean:
            return a.toBool() == b.toBool();
        case Kind::Number:
            // Two integers compare as 64-bit integers, so large values keep their exact digits. If
            // either side is floating, as in 2 against 2.0, both go through double and compare
            // equal.
            if (isInteger(a) && isInteger(b)) return a.toLongLong() == b.toLongLong();
            return a.toDouble() == b.toDouble();
        case Kind::List: {
            const QVariantList x = a.toList(), y = b.toList();
            if (x.size() != y.size()) return false;
            for (qsizetype i = 0; i < x.size(); ++i)
                if (!contentEqual(x[i], y[i])) return false;
            return true;
        }
        case Kind::Dictionary: {
            const QVariantMap x = a.toMap(), y = b.toMap();
            // A QVariantMap keeps its keys sorted, so equal key lists mean the same set of keys.
            // The loop then only has to compare the values.
            if (x.keys() != y.keys()) return false;
            for (auto it = x.begin(); it != x.end(); ++it)
                if (!contentEqual(it.value(), y.value(it.key()))) return false;
            return true;
        }
        case Kind::Other:
            return a == b;
    }
    return false;
}

bool sameValue(const QVariant& a, const QVariant& b) {
    // Unlike contentEqual, an integer 2 and a real 2.0 differ here, so storing 2.0 over a stored 2
    // still writes.
    return a.typeId() == b.typeId() && contentEqual(a, b);
}

qsizetype indexOfValue(const QVariantList& list, const QVariant& value) {
    // With duplicates in the list, the earliest matching index wins.
    for (qsizetype i = 0; i < list.size(); ++i)
        if (contentEqual(list[i], value)) return i;
    return -1;
}

// Examples: true gives 1.0, the text " 3.5 " gives 3.5, and "abc" gives 0. An infinite or NaN
// result is turned into 0 as well.
float floatValue(const QVariant& value) {
    switch (kindOf(value)) {
        case Kind::Number:
        case Kind::Boolean: {
            const double d = value.toDouble();
            return std::isfinite(d) ? float(d) : 0.0f;
        }
        case Kind::Text: {
            bool ok = false;
            const double d = value.toString().trimmed().toDouble(&ok);
            return ok && std::isfinite(d) ? float(d) : 0.0f;
        }
        default:
            return 0.0f;
    }
}

QString displayText(const QVariant& value) {
    switch (kindOf(value)) {
        case Kind::Text:
        case Kind::Number:
            return value.toString();
        case Kind::Boolean:
            return value.toBool() ? QStringLiteral("YES") : QStringLiteral("NO");
        default:
            return {};
    }
}

Status store(const QString& key, const QVariant& value) {
    // An empty key or an absent value stores nothing and still reports success.
    if (key.isEmpty() || !value.isValid()) return Status::success();
    UserDefaults& defaults = UserDefaults::standard();
    if (sameValue(value, defaults.objectForKey(key))) return Status::success();
    defaults.setObject(value, key);
    // The status of the write to disk is what the caller gets. A failure leaves the new value in
    // the in-memory defaults.
    return defaults.synchronize();
}

}  // namespace QVRPreferenceValues
