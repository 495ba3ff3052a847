// TableView: a grouped table in a scroll area. Each section is a rounded group of 44-point rows with
// an optional header text above and footer text below. reloadData asks the data source for every row
// (settings tables are short), so every row has a cell on show. Cells of a reload are put back into
// a reuse pool per identifier, from which the data source takes them again. Header and footer texts
// are shown as plain text.
//
// Thread: main. The table owns the cells it shows and those in its pools; the data source and
// delegate are borrowed.
#pragma once

#include "platform/widgets/IndexPath.h"
#include "platform/widgets/TableViewCell.h"
#include "platform/widgets/TableViewDataSource.h"

#include <QHash>
#include <QList>
#include <QScrollArea>
#include <vector>

class QVBoxLayout;

class TableView : public QScrollArea {
    Q_OBJECT
public:
    explicit TableView(QWidget* parent = nullptr);
    // A table filling the whole of `owner` (which owns it), asking `dataSource` and telling `delegate`.
    static TableView* fill(QWidget* owner, TableViewDataSource* dataSource, TableViewDelegate* delegate);

    void setDataSource(TableViewDataSource* dataSource) { dataSource_ = dataSource; }
    void setDelegate(TableViewDelegate* delegate) { delegate_ = delegate; }

    // Rebuilds every section from the data source.
    void reloadData();
    // A pooled cell with that identifier, or nullptr. The cell stays owned by the table.
    TableViewCell* dequeueReusableCellWithIdentifier(const QString& identifier);
    // The cell on show at `path`, or nullptr.
    TableViewCell* cellForRowAtIndexPath(const IndexPath& path) const;

    int numberOfSections() const { return int(rows_.size()); }
    int numberOfRowsInSection(int section) const;
    QString headerTextInSection(int section) const;
    QString footerTextInSection(int section) const;

    // What a click on a row does: mark it selected (unless its style says not to) and tell the delegate.
    void selectRowAtIndexPath(const IndexPath& path);

    // The height the whole table needs, for a window that shows it without scrolling.
    int contentHeight() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TableViewDataSource* dataSource_ = nullptr;
    TableViewDelegate* delegate_ = nullptr;
    QWidget* content_ = nullptr;
    QVBoxLayout* layout_ = nullptr;
    std::vector<std::vector<TableViewCell*>> rows_;
    QList<QString> headers_, footers_;
    QHash<QString, QList<TableViewCell*>> pool_;
};
