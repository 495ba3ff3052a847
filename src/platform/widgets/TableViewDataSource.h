// The questions a TableView asks about its content, and the delegate told about taps. Both are
// borrowed by the table (never owned); they must outlive it or be unset first.
//
// Thread: main.
#pragma once

#include "platform/widgets/IndexPath.h"

#include <QString>

class TableView;
class TableViewCell;

class TableViewDataSource {
public:
    virtual ~TableViewDataSource() = default;
    virtual int numberOfSectionsInTableView(TableView* table) = 0;
    virtual int numberOfRowsInSection(TableView* table, int section) = 0;
    // An empty text means no header (footer).
    virtual QString titleForHeaderInSection(TableView*, int) { return {}; }
    virtual QString titleForFooterInSection(TableView*, int) { return {}; }
    // A new cell (handed to the table, which takes ownership) or one taken from
    // TableView::dequeueReusableCellWithIdentifier.
    virtual TableViewCell* cellForRowAtIndexPath(TableView* table, const IndexPath& path) = 0;
};

class TableViewDelegate {
public:
    virtual ~TableViewDelegate() = default;
    // The row has just been marked selected; deselecting it is the receiver's choice.
    virtual void didSelectRowAtIndexPath(TableView* table, const IndexPath& path) = 0;
};
