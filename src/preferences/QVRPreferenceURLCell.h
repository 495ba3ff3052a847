// QVRPreferenceURLCell: a "PSURLSpecifier" row, "Title" with a detail-disclosure button. A tap hands
// the row's value, read as a link, to the desktop (openURL: web and mail links only); a value that
// is no such link is logged and not opened.
//
// Thread: main.
#pragma once

#include "preferences/QVRPreferenceCell.h"

class QVRPreferenceURLCell : public QVRPreferenceCell {
    Q_OBJECT
public:
    explicit QVRPreferenceURLCell(const QString& reuseIdentifier, QWidget* parent = nullptr);

    void setData(const QVariantMap& data) override;
    void tableViewController(QVRPreferenceTableViewController* controller, TableView* table,
                             const IndexPath& path) override;
};
