// QVRPreferenceTitleValueCell: a "PSTitleValueSpecifier" row, read-only: "Title" on the left and the
// value on the right. A row without a value leaves the right-hand label as it was. When both are too
// long for the row they share it without overlapping, each cut short with "…" (see
// QVRPreferenceLabels::share).
//
// Thread: main. Both labels are children of the cell.
#pragma once

#include "preferences/ElidingLabel.h"
#include "preferences/QVRPreferenceCell.h"

class QVRPreferenceTitleValueCell : public QVRPreferenceCell {
    Q_OBJECT
public:
    explicit QVRPreferenceTitleValueCell(const QString& reuseIdentifier, QWidget* parent = nullptr);

    void setData(const QVariantMap& data) override;

    ElidingLabel* const label;
    ElidingLabel* const label2;
};
