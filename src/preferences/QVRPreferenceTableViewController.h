// QVRPreferenceTableViewController: the settings screen. Its rows come from a settings list (the data
// provider): "PreferenceSpecifiers" is an ordered list of specifier dictionaries, each naming a row
// "Type" and the defaults "Key" the row edits. setDataProvider groups the list into sections once:
// every "PSGroupSpecifier" (and the first entry) opens a section; the table's questions are then
// answered from that grouping. One cell per row, chosen by "Type" (also the reuse identifier); a tap
// on a row is passed on to its cell. A group's footer is its "FooterTitle", or, when it has none, its
// "FooterText" (the name settings bundles use).
//
// Entries that cannot make a row are skipped, each with one warning: an entry that is not a
// dictionary, and a segmented or multi-value row whose "Titles" and "Values" are not lists of equal
// length. A multi-value row with neither "Titles" nor "Values" (choices filled in at run time) is
// kept: it shows its title and opens an empty chooser. A missing "PreferenceSpecifiers", or one that
// is not a list, gives no sections and a warning too.
//
// Thread: main. The controller owns its table (a child widget) and keeps its own copy of the list.
// When it sits inside a NavigationStack, the multi-value rows push their choosers onto it.
#pragma once

#include "platform/widgets/TableView.h"

#include <QStringList>
#include <QVariantMap>
#include <QWidget>
#include <optional>

class QVRPreferenceTableViewController : public QWidget,
                                         public TableViewDataSource,
                                         public TableViewDelegate {
    Q_OBJECT
public:
    struct Group {
        std::optional<QVariantMap> groupSpecifier;  // none for the implicit first section
        QList<QVariantMap> rows;
    };

    explicit QVRPreferenceTableViewController(QWidget* parent = nullptr);

    // Holds `provider` and rebuilds the sections; nullopt (a list that could not be read) gives an
    // empty table and keeps the title.
    void setDataProvider(const std::optional<QVariantMap>& provider);
    const std::optional<QVariantMap>& dataProvider() const { return dataProvider_; }
    const std::optional<QList<Group>>& groups() const { return groups_; }
    // What the last setDataProvider found wrong in the list, one line each for the list's author
    // ("entry 3 is not a dictionary; skipped"). Each is also logged, after "settings list: ".
    const QStringList& warnings() const { return warnings_; }

    int numberOfSectionsInTableView(TableView* table) override;
    int numberOfRowsInSection(TableView* table, int section) override;
    QString titleForHeaderInSection(TableView* table, int section) override;
    QString titleForFooterInSection(TableView* table, int section) override;
    TableViewCell* cellForRowAtIndexPath(TableView* table, const IndexPath& path) override;
    void didSelectRowAtIndexPath(TableView* table, const IndexPath& path) override;

    std::optional<QVariantMap> _groupSpecifierInSection(int section) const;
    std::optional<QList<QVariantMap>> _preferenceSpecifiersInSection(int section) const;
    QVariantMap _preferenceSpecifierForRowAtIndexPath(const IndexPath& path) const;

    TableView* tableView() const { return table_; }

signals:
    // A row (or a chooser opened from one) stored a value under `key` that could not be written out,
    // for `reason`; it stays stored in memory and is written with the next change. What to tell the
    // user is for whoever shows the screen.
    void valueNotSaved(const QString& key, const QString& reason);

private:
    QString groupText(int section, const char* entry) const;
    void warn(const QString& warning);

    TableView* const table_;
    std::optional<QVariantMap> dataProvider_;
    std::optional<QList<Group>> groups_;
    QStringList warnings_;
};
