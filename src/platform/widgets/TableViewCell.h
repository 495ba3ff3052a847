// TableViewCell: one row of a TableView, 44 points high. Holds the row's text label, an accessory
// drawn at the right edge (disclosure indicator, detail-disclosure button or checkmark) and a
// selection state. Every text is shown as plain text. Subclasses add their own controls as children placed at
// fixed points.
//
// Thread: main. A cell belongs to the TableView that shows it (Qt parent) or to whoever created it
// until it is handed to one.
#pragma once

#include <QLabel>
#include <QString>
#include <QWidget>

class TableViewCell : public QWidget {
    Q_OBJECT
public:
    enum class AccessoryType { None, DisclosureIndicator, DetailDisclosureButton, Checkmark };
    enum class SelectionStyle { None, Blue };

    static constexpr int kHeight = 44;
    static constexpr int kWidth = 300;
    // A grouped row is drawn 10 points in from the edges of the 320-point table. Row layouts are
    // written in the table's coordinates, so a control at x in the row sits at x - kInset in the cell.
    static constexpr int kInset = 10;

    // An empty `reuseIdentifier` means the cell is never reused.
    explicit TableViewCell(const QString& reuseIdentifier, QWidget* parent = nullptr);

    QString reuseIdentifier() const { return reuseIdentifier_; }
    QLabel* textLabel() const { return textLabel_; }
    void setText(const QString& text);
    QString text() const;

    void setAccessoryType(AccessoryType type);
    AccessoryType accessoryType() const { return accessory_; }
    void setSelectionStyle(SelectionStyle style) { selectionStyle_ = style; }
    SelectionStyle selectionStyle() const { return selectionStyle_; }

    virtual void setSelected(bool selected, bool animated);
    bool isSelected() const { return selected_; }

    QSize sizeHint() const override { return {kWidth, kHeight}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const QString reuseIdentifier_;
    QLabel* const textLabel_;
    AccessoryType accessory_ = AccessoryType::None;
    SelectionStyle selectionStyle_ = SelectionStyle::Blue;
    bool selected_ = false;
};
