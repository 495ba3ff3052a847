/*
 * Turns a settings dictionary's "PreferenceSpecifiers" list into table sections and rows, serving
 * as the table's data source and delegate. setDataProvider rebuilds the groups and warnings from
 * scratch and reloads the table. Each "PSGroupSpecifier" opens a section that the rows after it
 * join. Cells are chosen and reused by "Type" and forward their valueNotSaved; a tap is handed to
 * the cell. Malformed entries are skipped with a warning that is kept and logged.
 */
#include "preferences/QVRPreferenceTableViewController.h"

#include "platform/Log.h"
#include "platform/widgets/NavigationStack.h"
#include "preferences/QVRPreferenceCell.h"
#include "preferences/QVRPreferenceMultiValueCell.h"
#include "preferences/QVRPreferenceSegmentedCell.h"
#include "preferences/QVRPreferenceSliderCell.h"
#include "preferences/QVRPreferenceTitleValueCell.h"
#include "preferences/QVRPreferenceToggleSwitchCell.h"
#include "preferences/QVRPreferenceURLCell.h"

namespace {
const QString kGroup = QStringLiteral("PSGroupSpecifier");

// Non-string entries read as empty, so a missing or numeric "Type" yields an empty type.
QString textOf(const QVariantMap& map, const QString& key) {
    const QVariant v = map.value(key);
    return v.typeId() == QMetaType::QString ? v.toString() : QString();
}

// Why a specifier cannot make a row, or empty when it can. A multi-value row with neither "Titles"
// nor "Values" has its choices filled in at run time: it is shown, with an empty chooser.
QString rowProblem(const QVariantMap& specifier) {
    const QString type = textOf(specifier, QStringLiteral("Type"));
    // Only these two types carry choice lists to check; every other type makes a row.
    if (type != u"PSMultiValueSpecifier" && type != u"PSSegmentedControllSpecifier") return {};
    const QVariant titles = specifier.value(QStringLiteral("Titles"));
    const QVariant values = specifier.value(QStringLiteral("Values"));
    // Only a multi-value row may leave both lists out; a segmented row without them fails the list
    // check below.
    if (type == u"PSMultiValueSpecifier" && !titles.isValid() && !values.isValid()) return {};
    if (titles.typeId() != QMetaType::QVariantList || values.typeId() != QMetaType::QVariantList)
        return QStringLiteral("\"Titles\" and \"Values\" must both be lists");
    // For example, 3 titles and 2 values give the warning "\"Titles\" has 3 entries but \"Values\"
    // has 2", and the entry is skipped.
    if (titles.toList().size() != values.toList().size())
        return QStringLiteral("\"Titles\" has %1 entries but \"Values\" has %2")
            .arg(titles.toList().size())
            .arg(values.toList().size());
    return {};
}
}  // namespace

QVRPreferenceTableViewController::QVRPreferenceTableViewController(QWidget* parent)
    : QWidget(parent), table_(TableView::fill(this, this, this)) {
    // With no data provider yet, the table shows one empty section.
    table_->reloadData();
}

void QVRPreferenceTableViewController::setDataProvider(const std::optional<QVariantMap>& provider) {
    dataProvider_ = provider;
    if (NavigationStack* stack = NavigationStack::navigationStackOf(this))
        stack->setWindowTitle(provider ? textOf(*provider, QStringLiteral("title")) : QString());
    // A fresh, empty group list replaces the previous one, so a second call never adds to old
    // sections.
    groups_.emplace();
    groups_->reserve(1);
    warnings_.clear();
    const QVariant list = provider ? provider->value(QStringLiteral("PreferenceSpecifiers")) : QVariant();
    // A missing list is warned about only when a provider was given; a null provider shows one
    // empty section without a warning.
    if (provider && !list.isValid())
        warn(QStringLiteral("there is no \"PreferenceSpecifiers\"; no rows shown"));
    else if (list.isValid() && list.typeId() != QMetaType::QVariantList)
        warn(QStringLiteral("\"PreferenceSpecifiers\" is not a list; no rows shown"));
    const QVariantList specifiers = list.typeId() == QMetaType::QVariantList ? list.toList() : QVariantList();
    for (qsizetype i = 0; i < specifiers.size(); ++i) {
        if (specifiers[i].typeId() != QMetaType::QVariantMap) {
            warn(QStringLiteral("entry %1 is not a dictionary; skipped").arg(i));
            continue;
        }
        const QVariantMap specifier = specifiers[i].toMap();
        const QVariant typeValue = specifier.value(QStringLiteral("Type"));
        const QString type = textOf(specifier, QStringLiteral("Type"));
        plumeoLog(QStringLiteral("type %1").arg(typeValue.isValid() ? typeValue.toString()
                                                                    : QStringLiteral("(null)")));
        const QString problem = rowProblem(specifier);
        if (!problem.isEmpty()) {
            const QString key = textOf(specifier, QStringLiteral("Key"));
            // For example, entry 4 with "Key" "mode" gives "entry 4 (mode) skipped: …"; without a
            // key, the part in parentheses is left out.
            warn(QStringLiteral("entry %1%2 skipped: %3")
                     .arg(i)
                     .arg(key.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(key), problem));
            continue;
        }
        // Rows before the first group get a section with no group specifier: [toggle, group A,
        // slider] gives section 0 with the toggle and no header, and section 1 headed by A with
        // the slider.
        if (groups_->isEmpty() || type == kGroup) {
            groups_->append(Group{});
            plumeoLog(QStringLiteral("add"));
        }
        if (type == kGroup)
            groups_->back().groupSpecifier = specifier;
        else
            groups_->back().rows.append(specifier);
    }
    if (provider && provider->value(QStringLiteral("Title")).typeId() == QMetaType::QString)
        setWindowTitle(provider->value(QStringLiteral("Title")).toString());
    table_->reloadData();
}

int QVRPreferenceTableViewController::numberOfSectionsInTableView(TableView*) {
    // An empty or unset group list still reports one section, which then has no rows.
    return groups_ && !groups_->isEmpty() ? int(groups_->size()) : 1;
}

int QVRPreferenceTableViewController::numberOfRowsInSection(TableView*, int section) {
    const auto rows = _preferenceSpecifiersInSection(section);
    return rows ? int(rows->size()) : 0;
}

QString QVRPreferenceTableViewController::groupText(int section, const char* entry) const {
    const auto group = _groupSpecifierInSection(section);
    // An implicit section's group specifier is an empty map, so it has no header or footer.
    return group ? textOf(*group, QLatin1String(entry)) : QString();
}

QString QVRPreferenceTableViewController::titleForHeaderInSection(TableView*, int section) {
    return groupText(section, "Title");
}

QString QVRPreferenceTableViewController::titleForFooterInSection(TableView*, int section) {
    const QString footer = groupText(section, "FooterTitle");
    // "FooterText" is used only when "FooterTitle" is absent, empty or not a string.
    return footer.isEmpty() ? groupText(section, "FooterText") : footer;
}

void QVRPreferenceTableViewController::warn(const QString& warning) {
    warnings_.append(warning);
    plumeoLog(QStringLiteral("settings list: ") + warning);
}

TableViewCell* QVRPreferenceTableViewController::cellForRowAtIndexPath(TableView* table,
                                                                       const IndexPath& path) {
    const QVariantMap specifier = _preferenceSpecifierForRowAtIndexPath(path);
    const QString type = textOf(specifier, QStringLiteral("Type"));
    // Cells are reused under their "Type" text, so a dequeued cell has the class made for that
    // type; an empty type gives an empty identifier, which means the cell is never reused.
    auto* cell = qobject_cast<QVRPreferenceCell*>(table->dequeueReusableCellWithIdentifier(type));
    if (!cell) {
        if (type == u"PSURLSpecifier")
            cell = new QVRPreferenceURLCell(type);
        else if (type == u"PSMultiValueSpecifier")
            cell = new QVRPreferenceMultiValueCell(type);
        else if (type == u"PSSegmentedControllSpecifier")
            cell = new QVRPreferenceSegmentedCell(type);
        else if (type == u"PSSliderSpecifier")
            cell = new QVRPreferenceSliderCell(type);
        else if (type == u"PSTitleValueSpecifier")
            cell = new QVRPreferenceTitleValueCell(type);
        else if (type == u"PSToggleSwitchSpecifier")
            cell = new QVRPreferenceToggleSwitchCell(type);
        else
            cell = new QVRPreferenceCell(type);
        // Connected only when the cell is created, so a reused cell never forwards valueNotSaved
        // twice.
        connect(cell, &QVRPreferenceCell::valueNotSaved, this,
                &QVRPreferenceTableViewController::valueNotSaved);
    }
    // Called on reused cells too, replacing the specifier the cell showed before.
    cell->setData(specifier);
    return cell;
}

void QVRPreferenceTableViewController::didSelectRowAtIndexPath(TableView* table, const IndexPath& path) {
    // Nothing happens when the table gives no cell for the row or the cell is not a preference
    // cell.
    if (auto* cell = qobject_cast<QVRPreferenceCell*>(table->cellForRowAtIndexPath(path)))
        cell->tableViewController(this, table, path);
}

std::optional<QVariantMap> QVRPreferenceTableViewController::_groupSpecifierInSection(int section) const {
    if (!groups_ || section < 0 || section >= groups_->size()) return std::nullopt;
    return (*groups_)[section].groupSpecifier;
}

std::optional<QList<QVariantMap>> QVRPreferenceTableViewController::_preferenceSpecifiersInSection(
    int section) const {
    if (!groups_ || section < 0 || section >= groups_->size()) return std::nullopt;
    return (*groups_)[section].rows;
}

QVariantMap QVRPreferenceTableViewController::_preferenceSpecifierForRowAtIndexPath(
    const IndexPath& path) const {
    const auto rows = _preferenceSpecifiersInSection(path.section);
    // A row past the section's end yields an empty map, which gets the blank base cell.
    return rows ? rows->value(path.row) : QVariantMap();
}
