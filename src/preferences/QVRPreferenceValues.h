// How the preference screens compare and read property-list values (QVariant holding QString, bool,
// qint64/double, QVariantList, QVariantMap; invalid = absent).
//
// Thread: any; pure functions, except store().
#pragma once

#include "platform/Status.h"

#include <QVariant>
#include <QVariantList>

namespace QVRPreferenceValues {

// Content equality: texts by their characters (case-sensitive), numbers by numeric value (an integer
// 2 equals a real 2.0), true/false values with each other, lists and dictionaries entry by entry.
// A number never equals a text or a true/false value. Two absent values are equal.
bool contentEqual(const QVariant& a, const QVariant& b);
// Equal in type and value: what makes storing a value a no-op.
bool sameValue(const QVariant& a, const QVariant& b);
// The first entry of `list` content-equal to `value`, or -1.
qsizetype indexOfValue(const QVariantList& list, const QVariant& value);
// The numeric reading: numbers as they are, true/false as 1/0, texts that hold a number; else 0.
float floatValue(const QVariant& value);
// A value as the text a label shows; empty for lists, dictionaries and absent values.
QString displayText(const QVariant& value);
// Stores `value` under `key` in the standard user defaults and writes them through at once, unless the
// stored value is already the same (sameValue) or `key`/`value` is empty. When the write fails, says
// why; the value stays stored in memory and is written with the next change. Main thread.
Status store(const QString& key, const QVariant& value);

}  // namespace QVRPreferenceValues
