// PropertyList: property lists (XML or binary) to and from QVariant, over libplist.
// Values: QString, bool, qint64, double, QByteArray (data), QDateTime (date), QVariantList and
// QVariantMap. Input is untrusted: anything that cannot be read gives an error, never a crash. An
// integer that does not fit in qint64, or whose text is not a whole number, is refused rather than
// read (and later written back) as another number.
//
// Thread: any; no shared state.
#pragma once

#include "platform/Status.h"

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <optional>

namespace PropertyList {

// Lists nested deeper than this are refused.
constexpr int kMaxDepth = 512;

// Reads an XML or binary property list; on failure, one line saying why.
Result<QVariant> parse(const QByteArray& bytes);
// Reads a file; a missing file is an error too ("No such file or directory").
Result<QVariant> readFile(const QString& path);

// An XML property list of `value`; empty when `value` holds a type a property list cannot (or an
// unsigned integer above the range of qint64).
QByteArray toXml(const QVariant& value);

}  // namespace PropertyList
