// The labels of the title-value and multi-value rows: bold 16, one line, clear background.
//
// Thread: main.
#pragma once

#include <QColor>
#include <QLabel>
#include <QRect>

namespace QVRPreferenceLabels {

// A label placed at `frame` inside `parent` (which owns it).
inline QLabel* make(QWidget* parent, const QRect& frame, Qt::Alignment align, const QColor& colour) {
    auto* label = new QLabel(parent);
    QFont f = label->font();
    f.setBold(true);
    f.setPixelSize(16);
    label->setFont(f);
    label->setTextFormat(Qt::PlainText);
    label->setGeometry(frame);
    label->setAlignment(align | Qt::AlignVCenter);
    label->setWordWrap(false);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, colour);
    label->setPalette(p);
    label->setAutoFillBackground(false);
    return label;
}

}  // namespace QVRPreferenceLabels
