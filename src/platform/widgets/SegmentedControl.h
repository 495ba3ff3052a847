// SegmentedControl: a row of exclusive buttons, at most one selected. A click on a segment selects
// it and calls the value-changed action; selecting from code does not.
//
// Thread: main.
#pragma once

#include <QWidget>
#include <functional>

class QButtonGroup;
class QHBoxLayout;

class SegmentedControl : public QWidget {
    Q_OBJECT
public:
    static constexpr int kNoSegment = -1;

    explicit SegmentedControl(QWidget* parent = nullptr);

    void insertSegmentWithTitle(const QString& title, int index, bool animated);
    int numberOfSegments() const;
    QString titleForSegmentAtIndex(int index) const;
    // kNoSegment (or any index out of range) clears the selection.
    void setSelectedSegmentIndex(int index);
    int selectedSegmentIndex() const;
    // What a click on a segment does.
    void clickSegment(int index);

    void setValueChangedAction(std::function<void()> action) { action_ = std::move(action); }

private:
    QButtonGroup* const group_;
    QHBoxLayout* const layout_;
    std::function<void()> action_;
};
