/*
 * Lists the choices of one multi-value specifier and stores the one tapped. The chooser hands
 * itself to TableView::fill as the data source and delegate it implements. setDataProvider reloads
 * the table, cellForRowAtIndexPath marks the current value, and didSelectRowAtIndexPath moves the
 * mark, stores the value and asks the guarded opening cell to refresh its label.
 */
#include "preferences/QVRPreferenceMultiValueTableViewController.h"

#include "platform/Log.h"
#include "platform/UserDefaults.h"
#include "preferences/QVRPreferenceMultiValueCell.h"
#include "preferences/QVRPreferenceValues.h"

QVRPreferenceMultiValueTableViewController::QVRPreferenceMultiValueTableViewController(QWidget* parent)
    : QWidget(parent), table_(TableView::fill(this, this, this)) {}

void QVRPreferenceMultiValueTableViewController::setDataProvider(const QVariantMap& specifier) {
    _dataProvider = specifier;
    const QVariant title = specifier.value(QStringLiteral("Title"));
    if (title.typeId() == QMetaType::QString) setWindowTitle(title.toString());
    table_->reloadData();
}

QString QVRPreferenceMultiValueTableViewController::key() const {
    const QVariant k = _dataProvider.value(QStringLiteral("Key"));
    return k.typeId() == QMetaType::QString ? k.toString() : QString();
}

QVariant QVRPreferenceMultiValueTableViewController::value() const {
    // Without a string "Key" nothing is looked up, so the value comes from "DefaultValue" alone.
    QVariant v = key().isEmpty() ? QVariant() : UserDefaults::standard().objectForKey(key());
    if (!v.isValid()) v = _dataProvider.value(QStringLiteral("DefaultValue"));
    // Logs on every read, which happens once per row drawn and once per tap.
    plumeoLog(QStringLiteral("MULTI VLUE %1")
                  .arg(v.isValid() ? QVRPreferenceValues::displayText(v) : QStringLiteral("(null)")));
    return v;
}

void QVRPreferenceMultiValueTableViewController::setValue(const QVariant& newValue) {
    if (const Status saved = QVRPreferenceValues::store(key(), newValue); !saved)
        emit valueNotSaved(key(), saved.message());
}

QVariantList QVRPreferenceMultiValueTableViewController::titles() const {
    return _dataProvider.value(QStringLiteral("Titles")).toList();
}

QVariantList QVRPreferenceMultiValueTableViewController::values() const {
    return _dataProvider.value(QStringLiteral("Values")).toList();
}

int QVRPreferenceMultiValueTableViewController::choiceCount() const {
    // Rows stop at the shorter list: 3 titles and 2 values give 2 rows.
    return int(std::min(titles().size(), values().size()));
}

int QVRPreferenceMultiValueTableViewController::numberOfSectionsInTableView(TableView*) { return 1; }

int QVRPreferenceMultiValueTableViewController::numberOfRowsInSection(TableView*, int) {
    return choiceCount();
}

TableViewCell* QVRPreferenceMultiValueTableViewController::cellForRowAtIndexPath(TableView* table,
                                                                                 const IndexPath& path) {
    const QString identifier = QStringLiteral("Cell");
    // Every row uses the plain cell under one identifier, so any dequeued cell can be refilled.
    TableViewCell* cell = table->dequeueReusableCellWithIdentifier(identifier);
    if (!cell) cell = new TableViewCell(identifier);
    cell->setText(titles().value(path.row).toString());
    // The mark is recomputed from the stored value each time, so a reused cell never keeps an
    // earlier row's checkmark.
    cell->setAccessoryType(isEqualObj(values().value(path.row), value())
                               ? TableViewCell::AccessoryType::Checkmark
                               : TableViewCell::AccessoryType::None);
    return cell;
}

void QVRPreferenceMultiValueTableViewController::didSelectRowAtIndexPath(TableView* table,
                                                                         const IndexPath& path) {
    const QVariantList v = values().mid(0, choiceCount());
    // Rows outside the choices are ignored, leaving the value and the marks unchanged.
    if (path.row < 0 || path.row >= v.size()) return;
    const qsizetype old = QVRPreferenceValues::indexOfValue(v, value());
    // The old mark is cleared only on a cell the table returns for that row; any other row is
    // marked afresh when it is next drawn.
    if (old >= 0)
        if (TableViewCell* cell = table->cellForRowAtIndexPath(IndexPath::indexPathForRow(int(old), 0)))
            cell->setAccessoryType(TableViewCell::AccessoryType::None);
    if (TableViewCell* cell = table->cellForRowAtIndexPath(path)) {
        cell->setAccessoryType(TableViewCell::AccessoryType::Checkmark);
        // Deselects the tapped row, which the delegate contract leaves to the receiver.
        cell->setSelected(false, false);
    }
    setValue(v[path.row]);
    // The guarded pointer is null once the opening cell has been deleted, so the label update is
    // then skipped.
    if (delegate_) delegate_->updateValue();
}

bool QVRPreferenceMultiValueTableViewController::isEqualObj(const QVariant& a, const QVariant& b) {
    return QVRPreferenceValues::contentEqual(a, b);
}
