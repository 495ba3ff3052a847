// QVRPreferenceSegmentedCell: a "PSSegmentedControllSpecifier" row, one segment per "Titles" entry
// with the segment of the current value selected. Choosing a segment stores its "Values" entry.
// Only as many segments as both lists have entries are shown.
//
// Thread: main. The segmented control is a child of the cell, rebuilt by every setData.
#pragma once

#include "preferences/QVRPreferenceCell.h"

class SegmentedControl;

class QVRPreferenceSegmentedCell : public QVRPreferenceCell {
    Q_OBJECT
public:
    explicit QVRPreferenceSegmentedCell(const QString& reuseIdentifier, QWidget* parent = nullptr);

    void setData(const QVariantMap& data) override;
    void _changedSegment();

    SegmentedControl* control() const { return _segmentedControll; }

private:
    SegmentedControl* _segmentedControll = nullptr;
};
