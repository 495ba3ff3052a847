// The labels of the title-value and multi-value rows: bold 16, one line, clear background, cut short
// with "…" when too long; and how a title and a value share one row without overlapping.
//
// Thread: main.
#pragma once

#include "preferences/ElidingLabel.h"

#include <QColor>
#include <QRect>
#include <algorithm>

namespace QVRPreferenceLabels {

// A label placed at `frame` inside `parent` (which owns it).
inline ElidingLabel* make(QWidget* parent, const QRect& frame, Qt::Alignment align, const QColor& colour) {
    auto* label = new ElidingLabel(parent);
    QFont f = label->font();
    f.setBold(true);
    f.setPixelSize(16);
    label->setFont(f);
    label->setGeometry(frame);
    label->setAlignment(align | Qt::AlignVCenter);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, colour);
    label->setPalette(p);
    label->setAutoFillBackground(false);
    return label;
}

// The space between a row's title and its value.
inline constexpr int kGap = 8;

// Places `title` from `left` and `value` up to `right` (x in the cell), keeping their y and height.
// When both fit, each gets its whole text. When they do not, the shorter keeps its whole text if
// that is at most half the space, and otherwise each gets half; whatever does not fit is cut short.
inline void share(ElidingLabel* title, ElidingLabel* value, int left, int right) {
    const int space = std::max(0, right - left - kGap);
    const int wantTitle = title->text().isEmpty() ? 0 : title->naturalWidth();
    const int wantValue = value->text().isEmpty() ? 0 : value->naturalWidth();
    const int half = space / 2;
    int titleWidth = wantTitle;
    if (wantTitle + wantValue > space) {
        if (wantTitle <= half)
            titleWidth = wantTitle;
        else if (wantValue <= space - half)
            titleWidth = space - wantValue;
        else
            titleWidth = half;
    }
    titleWidth = std::min(titleWidth, space);
    const int valueWidth = std::max(0, std::min(wantValue, space - titleWidth));
    title->setGeometry(left, title->y(), titleWidth, title->height());
    value->setGeometry(right - valueWidth, value->y(), valueWidth, value->height());
}

}  // namespace QVRPreferenceLabels
