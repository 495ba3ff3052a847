/*
 * Rebuilds a segmented control from "Titles" on every setData and selects the segment whose
 * "Values" entry matches the row's value. When the user picks a segment, its "Values" entry is
 * stored.
 */
#include "preferences/QVRPreferenceSegmentedCell.h"

#include "platform/Log.h"
#include "platform/widgets/SegmentedControl.h"
#include "preferences/QVRPreferenceValues.h"

QVRPreferenceSegmentedCell::QVRPreferenceSegmentedCell(const QString& reuseIdentifier, QWidget* parent)
    : QVRPreferenceCell(reuseIdentifier, parent) {}

void QVRPreferenceSegmentedCell::setData(const QVariantMap& data) {
    QVRPreferenceCell::setData(data);
    // Deleting and recreating the control keeps a reused cell from showing the previous
    // specifier's segments.
    delete _segmentedControll;
    _segmentedControll = new SegmentedControl(this);
    _segmentedControll->setValueChangedAction([this] { _changedSegment(); });
    _segmentedControll->setGeometry(20 - kInset, 9, 280, 27);
    const QVariantList t = titles(), v = values();
    const qsizetype count = std::min(t.size(), v.size());
    for (qsizetype i = 0; i < count; ++i)
        _segmentedControll->insertSegmentWithTitle(t[i].toString(), int(i), false);
    // When nothing matches, no segment is selected.
    const qsizetype n = QVRPreferenceValues::indexOfValue(v.mid(0, count), value());
    if (n >= 0)
        _segmentedControll->setSelectedSegmentIndex(int(n));
    else
        plumeoLog(QStringLiteral("%1 no selected index")
                      .arg(key().isEmpty() ? QStringLiteral("segmented row") : key()));
    _segmentedControll->show();
}

void QVRPreferenceSegmentedCell::_changedSegment() {
    const QVariantList v = values();
    const int n = _segmentedControll->selectedSegmentIndex();
    // An index of -1 or one past the values stores nothing.
    if (n >= 0 && n < v.size()) setValue(v[n]);
}
