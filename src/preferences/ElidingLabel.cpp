/*
 * Draws a plain one-line label's text cut short at the right to its contents width, and reports
 * the whole text's width for layout code.
 */
#include "preferences/ElidingLabel.h"

#include <QPainter>
#include <QStyle>
#include <cmath>

ElidingLabel::ElidingLabel(QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
}

QString ElidingLabel::shownText() const {
    // Elides against contentsRect, so the label's margins shrink the width the text may use.
    return fontMetrics().elidedText(text(), Qt::ElideRight, contentsRect().width());
}

int ElidingLabel::naturalWidth() const {
    const QMargins m = contentsMargins();
    // Rounded up: a text of 37.4 points does not fit in 37.
    return int(std::ceil(QFontMetricsF(font()).horizontalAdvance(text()))) + m.left() + m.right();
}

void ElidingLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    style()->drawItemText(&painter, contentsRect(), int(alignment()), palette(), isEnabled(), shownText(),
                          foregroundRole());
}
