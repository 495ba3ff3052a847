// QVRPreferenceMultiValueCell: a "PSMultiValueSpecifier" row: "Title" on the left, the title of the
// current choice on the right, a disclosure indicator. A tap pushes a chooser
// (QVRPreferenceMultiValueTableViewController) onto the NavigationStack that holds the table; the
// chooser calls updateValue after every choice. A row with neither "Titles" nor "Values" (choices
// filled in at run time) shows its stored value as it is, and opens an empty chooser. Long texts share
// the row as in QVRPreferenceTitleValueCell.
//
// Thread: main. The labels are children of the cell; the chooser belongs to the NavigationStack.
#pragma once

#include "preferences/ElidingLabel.h"
#include "preferences/QVRPreferenceCell.h"

class QVRPreferenceMultiValueCell : public QVRPreferenceCell {
    Q_OBJECT
public:
    explicit QVRPreferenceMultiValueCell(const QString& reuseIdentifier, QWidget* parent = nullptr);

    void setData(const QVariantMap& data) override;
    // Refreshes both labels. A value not among "Values" leaves the right-hand label as it was; a row
    // without choice lists shows the value's own text (nothing when there is none).
    void updateValue();
    void tableViewController(QVRPreferenceTableViewController* controller, TableView* table,
                             const IndexPath& path) override;

    ElidingLabel* const _label;
    ElidingLabel* const _label2;
};
