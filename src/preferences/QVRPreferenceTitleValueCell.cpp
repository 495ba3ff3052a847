/*
 * Fills the two labels from the row: the title on the left and, when the row has a value, its
 * display text on the right. Setting both texts first and only then calling share lets the split
 * of the row be based on the texts actually shown.
 */
#include "preferences/QVRPreferenceTitleValueCell.h"

#include "preferences/QVRPreferenceLabels.h"
#include "preferences/QVRPreferenceValues.h"

QVRPreferenceTitleValueCell::QVRPreferenceTitleValueCell(const QString& reuseIdentifier, QWidget* parent)
    : QVRPreferenceCell(reuseIdentifier, parent),
      label(QVRPreferenceLabels::make(this, QRect(20 - kInset, 3, 150, 40), Qt::AlignLeft, Qt::black)),
      label2(QVRPreferenceLabels::make(this, QRect(100 - kInset, 3, 200, 40), Qt::AlignRight, Qt::gray)) {
    setSelectionStyle(SelectionStyle::None);
}

void QVRPreferenceTitleValueCell::setData(const QVariantMap& data) {
    QVRPreferenceCell::setData(data);
    label->setText(title());
    const QVariant v = value();
    // displayText yields an empty text for lists and dictionaries, so such a value clears the
    // right-hand label.
    if (v.isValid()) label2->setText(QVRPreferenceValues::displayText(v));
    QVRPreferenceLabels::share(label, label2, 20 - kInset, 300 - kInset);
}
