// QVRPreferenceCell: the base of the preference rows. Holds the row's specifier (a dictionary of the
// settings list), reads its entries, and binds the row's value to the process-wide UserDefaults under
// the specifier's "Key". The base cell shows nothing: it is the blank row of an unknown "Type".
//
// Thread: main. The cell keeps its own copy of the specifier; it belongs to the table that shows it.
#pragma once

#include "platform/widgets/IndexPath.h"
#include "platform/widgets/TableViewCell.h"

#include <QVariant>
#include <QVariantMap>

class QVRPreferenceTableViewController;
class TableView;

class QVRPreferenceCell : public TableViewCell {
    Q_OBJECT
public:
    explicit QVRPreferenceCell(const QString& reuseIdentifier, QWidget* parent = nullptr);

    // Holds `data` in place of the previous specifier; subclasses then refresh what they show.
    virtual void setData(const QVariantMap& data);
    const QVariantMap& data() const { return _data; }
    // A tap on the row; the base does nothing (and leaves the row selected).
    virtual void tableViewController(QVRPreferenceTableViewController* controller, TableView* table,
                                     const IndexPath& path);

    QString type() const;
    QString title() const;
    QString key() const;
    QVariantList titles() const;  // empty when absent or not a list
    QVariantList values() const;  // empty when absent or not a list
    QVariant defaultValue() const;
    QVariant trueValue() const;
    QVariant falseValue() const;

    // The stored value under "Key" (without "Key": the specifier's "Value"), else "DefaultValue".
    QVariant value() const;
    // Stores `value` under "Key" and writes the defaults out at once, unless the stored value already
    // equals it in type and content (a shown "DefaultValue" does not count: choosing it stores it).
    // A row without "Key" stores nothing. A write that fails is signalled with valueNotSaved.
    void setValue(const QVariant& value);
    // Content equality (QVRPreferenceValues::contentEqual).
    static bool isEqualObj(const QVariant& a, const QVariant& b);

signals:
    // The value stored under `key` could not be written out, for `reason`; it stays stored in memory
    // and is written with the next change. The settings screen passes it on (see its own signal).
    void valueNotSaved(const QString& key, const QString& reason);

protected:
    QString textEntry(const char* name) const;

    QVariantMap _data;
};
