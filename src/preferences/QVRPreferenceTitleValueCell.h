// QVRPreferenceTitleValueCell: a "PSTitleValueSpecifier" row, read-only: "Title" on the left and the
// value on the right. A row without a value leaves the right-hand label as it was.
//
// Thread: main. Both labels are children of the cell.
#pragma once

#include "preferences/QVRPreferenceCell.h"

class QLabel;

class QVRPreferenceTitleValueCell : public QVRPreferenceCell {
    Q_OBJECT
public:
    explicit QVRPreferenceTitleValueCell(const QString& reuseIdentifier, QWidget* parent = nullptr);

    void setData(const QVariantMap& data) override;

    QLabel* const label;
    QLabel* const label2;
};
