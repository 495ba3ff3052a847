// QVRPreferenceMultiValueCell: a "PSMultiValueSpecifier" row: "Title" on the left, the title of the
// current choice on the right, a disclosure indicator. A tap pushes a chooser
// (QVRPreferenceMultiValueTableViewController) onto the NavigationStack that holds the table; the
// chooser calls updateValue after every choice.
//
// Thread: main. The labels are children of the cell; the chooser belongs to the NavigationStack.
#pragma once

#include "preferences/QVRPreferenceCell.h"

class QLabel;

class QVRPreferenceMultiValueCell : public QVRPreferenceCell {
    Q_OBJECT
public:
    explicit QVRPreferenceMultiValueCell(const QString& reuseIdentifier, QWidget* parent = nullptr);

    void setData(const QVariantMap& data) override;
    // Refreshes both labels. A value not among "Values" leaves the right-hand label as it was.
    void updateValue();
    void tableViewController(QVRPreferenceTableViewController* controller, TableView* table,
                             const IndexPath& path) override;

    QLabel* const _label;
    QLabel* const _label2;
};
