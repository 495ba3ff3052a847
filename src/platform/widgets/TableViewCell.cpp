/*
 * A fixed-size row with a bold plain-text label and an accessory painted at its right edge.
 * setSelected and paintEvent share one rule: a cell is highlighted only while it is selected and
 * its selection style is not None. A highlighted cell gets a blue fill, white text and a white
 * accessory, though the detail button keeps its own colours.
 */
#include "platform/widgets/TableViewCell.h"

#include <QPainter>

TableViewCell::TableViewCell(const QString& reuseIdentifier, QWidget* parent)
    : QWidget(parent), reuseIdentifier_(reuseIdentifier), textLabel_(new QLabel(this)) {
    setFixedSize(kWidth, kHeight);
    QFont bold = font();
    bold.setBold(true);
    bold.setPixelSize(16);
    textLabel_->setFont(bold);
    textLabel_->setTextFormat(Qt::PlainText);
    // The label starts 10 in and is 250 wide, leaving the right end free for the accessory drawn
    // around width − 14.
    textLabel_->setGeometry(10, 0, 250, kHeight);
    // Clicks on the text fall through to the cell itself, where TableView's event filter sees
    // them.
    textLabel_->setAttribute(Qt::WA_TransparentForMouseEvents);
}

void TableViewCell::setText(const QString& text) { textLabel_->setText(text); }

QString TableViewCell::text() const { return textLabel_->text(); }

void TableViewCell::setAccessoryType(AccessoryType type) {
    accessory_ = type;
    update();
}

void TableViewCell::setSelected(bool selected, bool) {
    selected_ = selected;
    // A palette of the label's own while highlighted; an empty one gives back the inherited colours.
    QPalette palette;
    if (selected_ && selectionStyle_ != SelectionStyle::None)
        palette.setColor(QPalette::WindowText, Qt::white);
    // Set on every call, so a deselected cell drops the white text.
    textLabel_->setPalette(palette);
    update();
}

void TableViewCell::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool highlighted = selected_ && selectionStyle_ != SelectionStyle::None;
    p.fillRect(rect(), highlighted ? QColor(0x05, 0x8c, 0xf5) : QColor(Qt::white));
    const QColor blue(0x32, 0x4f, 0x85);
    // Accessories are centred 14 pixels in from the right edge and halfway down.
    const int cx = width() - 14, cy = height() / 2;
    switch (accessory_) {
        case AccessoryType::None:
            break;
        case AccessoryType::DisclosureIndicator:
            p.setPen(QPen(highlighted ? QColor(Qt::white) : QColor(0x80, 0x80, 0x80), 3));
            p.drawPolyline(QPolygon({QPoint(cx - 4, cy - 6), QPoint(cx + 2, cy), QPoint(cx - 4, cy + 6)}));
            break;
        case AccessoryType::DetailDisclosureButton:
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(0x1f, 0x6f, 0xde));
            // The detail button is a blue disc of radius 11 with a white chevron, drawn the same
            // way whether or not the cell is highlighted.
            p.drawEllipse(QPoint(cx, cy), 11, 11);
            p.setPen(QPen(Qt::white, 3));
            p.drawPolyline(QPolygon({QPoint(cx - 2, cy - 5), QPoint(cx + 3, cy), QPoint(cx - 2, cy + 5)}));
            break;
        case AccessoryType::Checkmark:
            p.setPen(QPen(highlighted ? QColor(Qt::white) : blue, 3));
            p.drawPolyline(QPolygon({QPoint(cx - 7, cy), QPoint(cx - 2, cy + 6), QPoint(cx + 7, cy - 7)}));
            break;
    }
}
