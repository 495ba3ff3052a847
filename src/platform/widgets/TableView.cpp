/*
 * Builds the whole table anew on each reloadData: a Backdrop holding, for each section, an
 * optional header label, a Group with one cell per row and an optional footer, set as the scroll
 * area's widget. rows_, headers_ and footers_ mirror what is on show, by section then row. pool_
 * keeps hidden cells by reuse identifier, for the data source to dequeue during the next rebuild.
 * The table watches each cell's mouse releases and turns a left click inside a cell into
 * selectRowAtIndexPath, which clears the other selections and tells the delegate.
 */
#include "platform/widgets/TableView.h"

#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {
// The table's colours are painted, not set by style sheets: a style sheet on the table would have Qt
// keep style rules for every widget inside it, about 30 KB per row.
const QColor kBackground(0xc5, 0xcc, 0xd4);

// What the sections sit on.
class Backdrop : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), kBackground); }
};

// The rounded white group that holds a section's rows, inside a 1-point border.
class Group : public QWidget {
public:
    // The 1-point margin keeps child widgets inside the painted border.
    explicit Group(QWidget* parent) : QWidget(parent) { setContentsMargins(1, 1, 1, 1); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(0xab, 0xb1, 0xb9), 1));
        p.setBrush(Qt::white);
        // The half-pixel inset keeps the 1-point border on pixel centres; the corners have a
        // radius of 9.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 9, 9);
    }
};

QLabel* sectionText(const QString& text, bool header, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);  // list texts are never markup (an <img> would read files)
    label->setText(text);
    QFont f = label->font();
    f.setPixelSize(header ? 17 : 15);
    f.setBold(header);
    label->setFont(f);
    label->setWordWrap(true);
    label->setAlignment(header ? Qt::AlignLeft : Qt::AlignHCenter);
    // Headers are indented 20 on the left with 10 above; footers get 10 at the sides and 8 below.
    label->setContentsMargins(header ? 20 : 10, header ? 10 : 4, 10, header ? 4 : 8);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, QColor(0x4c, 0x56, 0x6c));
    label->setPalette(palette);
    return label;
}
}  // namespace

TableView* TableView::fill(QWidget* owner, TableViewDataSource* dataSource, TableViewDelegate* delegate) {
    auto* table = new TableView(owner);
    auto* layout = new QVBoxLayout(owner);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(table);
    // fill does not reload, so until the caller calls reloadData the table shows only the
    // constructor's empty build.
    table->setDataSource(dataSource);
    table->setDelegate(delegate);
    return table;
}

TableView::TableView(QWidget* parent) : QScrollArea(parent) {
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // With no data source this builds a single empty, hidden section, so content_ and layout_
    // exist from the start.
    reloadData();
}

void TableView::reloadData() {
    // Shown cells go back to their pools (unidentified ones are dropped); the rest is rebuilt.
    for (auto& section : rows_)
        for (TableViewCell* cell : section) {
            // Cells without an identifier are not pooled.
            if (cell->reuseIdentifier().isEmpty()) {
                cell->hide();
                // Moved onto the table first, so the cell does not go with the old content's
                // groups.
                cell->setParent(this);
                cell->deleteLater();  // it may be on the call stack (a tap that reloads)
                continue;
            }
            cell->hide();
            cell->setParent(this);
            // Pooled cells come back unselected.
            cell->setSelected(false, false);
            pool_[cell->reuseIdentifier()].append(cell);
        }
    rows_.clear();
    headers_.clear();
    footers_.clear();
    if (content_) content_->deleteLater();
    content_ = new Backdrop;
    content_->setObjectName(QStringLiteral("content"));
    layout_ = new QVBoxLayout(content_);
    layout_->setContentsMargins(10, 0, 10, 10);
    layout_->setSpacing(0);

    // Without a data source there is one section; negative counts from the data source read as 0.
    const int sections = dataSource_ ? std::max(0, dataSource_->numberOfSectionsInTableView(this)) : 1;
    for (int s = 0; s < sections; ++s) {
        const QString header = dataSource_ ? dataSource_->titleForHeaderInSection(this, s) : QString();
        const QString footer = dataSource_ ? dataSource_->titleForFooterInSection(this, s) : QString();
        headers_.append(header);
        footers_.append(footer);
        // A section without a header gets a 10-point gap above its group; a header's own top
        // margin gives the gap otherwise.
        layout_->addSpacing(header.isEmpty() ? 10 : 0);
        if (!header.isEmpty()) layout_->addWidget(sectionText(header, true, content_));
        auto* group = new Group(content_);
        group->setObjectName(QStringLiteral("group"));
        auto* groupLayout = new QVBoxLayout(group);
        groupLayout->setContentsMargins(1, 1, 1, 1);
        groupLayout->setSpacing(1);
        rows_.emplace_back();
        const int count = dataSource_ ? std::max(0, dataSource_->numberOfRowsInSection(this, s)) : 0;
        for (int r = 0; r < count; ++r) {
            TableViewCell* cell = dataSource_->cellForRowAtIndexPath(this, IndexPath::indexPathForRow(r, s));
            // A null cell is replaced by a blank cell with no identifier, so each row has a cell;
            // it is dropped, not pooled, at the next reload.
            if (!cell) cell = new TableViewCell(QString());
            cell->setParent(group);
            // Lets eventFilter see the cell's mouse releases.
            cell->installEventFilter(this);
            groupLayout->addWidget(cell);
            cell->show();
            rows_.back().push_back(cell);
        }
        // An empty section shows no empty rounded box, though its header and footer still show.
        if (count == 0) group->hide();
        layout_->addWidget(group);
        if (!footer.isEmpty()) layout_->addWidget(sectionText(footer, false, content_));
    }
    // The stretch keeps the sections at the top when the viewport is taller than they are.
    layout_->addStretch(1);
    setWidget(content_);
}

TableViewCell* TableView::dequeueReusableCellWithIdentifier(const QString& identifier) {
    if (identifier.isEmpty()) return nullptr;
    auto it = pool_.find(identifier);
    if (it == pool_.end() || it->isEmpty()) return nullptr;
    // The last cell put back is handed out first; it stays a child of the table and keeps its old
    // text and accessory.
    return it->takeLast();
}

TableViewCell* TableView::cellForRowAtIndexPath(const IndexPath& path) const {
    if (path.section < 0 || path.section >= int(rows_.size())) return nullptr;
    const auto& section = rows_[size_t(path.section)];
    if (path.row < 0 || path.row >= int(section.size())) return nullptr;
    return section[size_t(path.row)];
}

int TableView::numberOfRowsInSection(int section) const {
    return section >= 0 && section < int(rows_.size()) ? int(rows_[size_t(section)].size()) : 0;
}

// QList::value gives an empty string for a section out of range.
QString TableView::headerTextInSection(int section) const { return headers_.value(section); }

QString TableView::footerTextInSection(int section) const { return footers_.value(section); }

void TableView::selectRowAtIndexPath(const IndexPath& path) {
    TableViewCell* cell = cellForRowAtIndexPath(path);
    if (!cell) return;
    for (auto& section : rows_)
        for (TableViewCell* other : section)
            if (other != cell && other->isSelected()) other->setSelected(false, false);
    // selected_ is set whatever the cell's selection style; the style decides only whether it is
    // drawn highlighted.
    cell->setSelected(true, false);
    if (delegate_) delegate_->didSelectRowAtIndexPath(this, path);
}

int TableView::contentHeight() const { return content_ ? content_->sizeHint().height() : 0; }

bool TableView::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonRelease) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        auto* cell = qobject_cast<TableViewCell*>(watched);
        // Only a left-button release inside the cell counts, so pressing and then dragging off the
        // row selects nothing.
        if (cell && mouse->button() == Qt::LeftButton && cell->rect().contains(mouse->position().toPoint())) {
            for (int s = 0; s < int(rows_.size()); ++s)
                for (int r = 0; r < int(rows_[size_t(s)].size()); ++r)
                    if (rows_[size_t(s)][size_t(r)] == cell) {
                        selectRowAtIndexPath(IndexPath::indexPathForRow(r, s));
                        // The row is found by searching every section; returning true consumes the
                        // release.
                        return true;
                    }
        }
    }
    return QScrollArea::eventFilter(watched, event);
}
