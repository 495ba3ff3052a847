// PropertyList: property lists (XML or binary) to and from QVariant, over libplist.
// Values: QString, bool, qint64, double, QByteArray (data), QDateTime (date), QVariantList and
// QVariantMap. Input is untrusted: anything that cannot be read gives an error, never a crash. An
// integer that does not fit in qint64, or whose text is not a whole number, is never read (and later
// written back) as another number.
//
// Thread: any; no shared state.
#pragma once

#include "platform/Status.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariant>

namespace PropertyList {

// Lists nested deeper than this are refused.
constexpr int kMaxDepth = 512;
// Larger input is refused.
constexpr qsizetype kMaxBytes = 64 * 1024 * 1024;

// A value that was read past because it cannot be read as itself: an integer beyond 64 bits or whose
// text is not a whole number, or a value of a type with no QVariant (a keyed-archive UID).
struct SkippedValue {
    // Where it sat: the dictionary keys (QString) and list positions (qint64) from the top level down.
    QVariantList path;
    QString reason;  // "the integer 99999999999999999999 does not fit in 64 bits"

    // "'effects' > item 2 > 'strength': " + reason
    QString describe() const;
};

struct Contents {
    QVariant value;
    QList<SkippedValue> skipped;  // in the order met
};

// Reads an XML or binary property list, keeping every value that reads. A value that cannot be read
// is left out of the dictionary that holds it and listed in `skipped`; a list holding one is left
// out as a whole (its entries would move up), so the skipped value is the list. What cannot be read
// around the values (a list that is not well formed, too deep, damaged, with entities declared, or a
// top level that cannot be read itself) is an error: one line saying why.
Result<Contents> parseSkippingBadValues(const QByteArray& bytes);

// As parseSkippingBadValues, but any value that cannot be read makes the whole list an error.
Result<QVariant> parse(const QByteArray& bytes);
// Reads a file as parse does; a missing file is an error too ("No such file or directory").
Result<QVariant> readFile(const QString& path);

// An XML property list of `value`; empty when `value` holds a type a property list cannot (or an
// unsigned integer above the range of qint64).
QByteArray toXml(const QVariant& value);

}  // namespace PropertyList
