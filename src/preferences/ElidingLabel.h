// ElidingLabel: a one-line plain-text label that, when its text is wider than the label, draws it
// cut short with "…" instead of clipping it. text() stays the whole text; shownText() is what is drawn.
//
// Thread: main. The label belongs to its Qt parent.
#pragma once

#include <QLabel>

class ElidingLabel : public QLabel {
    Q_OBJECT
public:
    explicit ElidingLabel(QWidget* parent = nullptr);

    // The text as drawn at the label's present width.
    QString shownText() const;
    // The width the whole text needs.
    int naturalWidth() const;

protected:
    void paintEvent(QPaintEvent* event) override;
};
