// QVRPreferenceMultiValueTableViewController: the chooser of a multi-value row. One section, a row
// per choice ("Titles" entry i for "Values" entry i, as many rows as both lists have entries), the
// current value marked with a checkmark. A tap moves the checkmark, stores the choice under "Key"
// (written out at once) and tells the opening cell to update its label.
//
// Thread: main. The chooser owns its table and keeps its own copy of the specifier. The delegate is
// the cell that opened it, not owned and followed by a guarded pointer (a table reload may delete it).
#pragma once

#include "platform/widgets/TableView.h"

#include <QPointer>
#include <QVariantMap>
#include <QWidget>

class QVRPreferenceMultiValueCell;

class QVRPreferenceMultiValueTableViewController : public QWidget,
                                                   public TableViewDataSource,
                                                   public TableViewDelegate {
    Q_OBJECT
public:
    explicit QVRPreferenceMultiValueTableViewController(QWidget* parent = nullptr);

    const QVariantMap& dataProvider() const { return _dataProvider; }
    // Holds the specifier; its "Title" becomes the chooser's title.
    void setDataProvider(const QVariantMap& specifier);
    QString key() const;
    // The stored value under "Key", else "DefaultValue".
    QVariant value() const;
    // As QVRPreferenceCell::setValue, with its own valueNotSaved.
    void setValue(const QVariant& value);
    QVariantList titles() const;
    QVariantList values() const;

    int numberOfSectionsInTableView(TableView* table) override;
    int numberOfRowsInSection(TableView* table, int section) override;
    TableViewCell* cellForRowAtIndexPath(TableView* table, const IndexPath& path) override;
    void didSelectRowAtIndexPath(TableView* table, const IndexPath& path) override;
    static bool isEqualObj(const QVariant& a, const QVariant& b);

    QVRPreferenceMultiValueCell* delegate() const { return delegate_; }
    void setDelegate(QVRPreferenceMultiValueCell* delegate) { delegate_ = delegate; }

    TableView* tableView() const { return table_; }

signals:
    // As QVRPreferenceCell::valueNotSaved.
    void valueNotSaved(const QString& key, const QString& reason);

private:
    int choiceCount() const;

    TableView* const table_;
    QPointer<QVRPreferenceMultiValueCell> delegate_;
    QVariantMap _dataProvider;
};
