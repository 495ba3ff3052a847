/*
 * Keeps segments as checkable buttons in an exclusive QButtonGroup, laid out in a horizontal
 * layout whose order sets each button's group id, so id, layout position and segment index are one
 * number. Clicks reach the value-changed action through idClicked. setSelectedSegmentIndex changes
 * the checked states directly, which does not emit that signal, so selecting from code stays
 * silent.
 */
#include "platform/widgets/SegmentedControl.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QHBoxLayout>
#include <QPushButton>

SegmentedControl::SegmentedControl(QWidget* parent)
    : QWidget(parent), group_(new QButtonGroup(this)), layout_(new QHBoxLayout(this)) {
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);
    group_->setExclusive(true);
    setStyleSheet(
        QStringLiteral("QPushButton { background: #f4f4f4; border: 1px solid #8c8c8c; padding: 2px; "
                       "font-weight: bold; color: #555; }"
                       "QPushButton:checked { background: #3c72d6; color: white; }"));
    // idClicked also fires for click() from clickSegment, so clickSegment behaves like a user
    // click.
    connect(group_, &QButtonGroup::idClicked, this, [this](int) {
        if (action_) action_();
    });
}

void SegmentedControl::insertSegmentWithTitle(const QString& title, int index, bool) {
    // Out-of-range positions are clamped: with 3 segments, index 9 appends at 3 and index -2
    // inserts at 0.
    const int at = std::clamp(index, 0, numberOfSegments());
    auto* button = new QPushButton(title, this);
    button->setCheckable(true);
    layout_->insertWidget(at, button, 1);
    // Ids follow the positions; renumber after an insertion in the middle.
    for (int i = 0; i < layout_->count(); ++i) {
        auto* b = qobject_cast<QAbstractButton*>(layout_->itemAt(i)->widget());
        // The button is removed and added again so it takes the new id i. Inserting at 0 into [A,
        // B] gives the new button 0, A 1 and B 2.
        group_->removeButton(b);
        group_->addButton(b, i);
    }
}

int SegmentedControl::numberOfSegments() const { return int(group_->buttons().size()); }

QString SegmentedControl::titleForSegmentAtIndex(int index) const {
    auto* b = group_->button(index);
    return b ? b->text() : QString();
}

void SegmentedControl::setSelectedSegmentIndex(int index) {
    QAbstractButton* target = group_->button(index);
    group_->setExclusive(false);  // an exclusive group cannot uncheck its last button
    // For an index out of range, target is null, so every button ends up unchecked.
    for (QAbstractButton* b : group_->buttons()) b->setChecked(b == target);
    group_->setExclusive(true);
}

// checkedId is -1 when no button is checked, the same value as kNoSegment.
int SegmentedControl::selectedSegmentIndex() const { return group_->checkedId(); }

void SegmentedControl::clickSegment(int index) {
    if (auto* b = group_->button(index)) b->click();
}
