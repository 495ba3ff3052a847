/*
 * Draws a checkable button as a rounded track whose knob sits at the right when on and at the left
 * when off, with ON or OFF written in the free part. The clicked signal calls the action;
 * setChecked from setOn does not emit it.
 */
#include "platform/widgets/Switch.h"

#include <QPainter>

Switch::Switch(QWidget* parent) : QAbstractButton(parent) {
    setCheckable(true);
    // Sized to 94 by 27 at once, so it has that size even when no layout places it.
    resize(sizeHint());
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (action_) action_();
    });
}

void Switch::setOn(bool on, bool) { setChecked(on); }

void Switch::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A half-pixel inset puts the 1-pixel pen on pixel centres, so the outline is not clipped.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QColor(0x8a, 0x8a, 0x8a));
    p.setBrush(isOn() ? QColor(0x1f, 0x7a, 0xe6) : QColor(0xee, 0xee, 0xee));
    p.drawRoundedRect(r, 6, 6);
    // The knob is 1.3 times as wide as it is high: at the default size, r is 26 high, so the knob
    // is 33.8 wide.
    const qreal knob = r.height() * 1.3;
    const QRectF k = isOn() ? QRectF(r.right() - knob, r.top(), knob, r.height())
                            : QRectF(r.left(), r.top(), knob, r.height());
    QFont f = font();
    f.setBold(true);
    f.setPixelSize(15);
    p.setFont(f);
    // The text gets the width the knob leaves, 93 − 33.8 = 59.2 at the default size: left of the
    // knob when on, right of it when off.
    const QRectF textArea = isOn() ? QRectF(r.left(), r.top(), r.width() - knob, r.height())
                                   : QRectF(k.right(), r.top(), r.width() - knob, r.height());
    p.setPen(isOn() ? QColor(Qt::white) : QColor(0x7a, 0x7a, 0x7a));
    p.drawText(textArea, Qt::AlignCenter, isOn() ? QStringLiteral("ON") : QStringLiteral("OFF"));
    p.setPen(QColor(0x9a, 0x9a, 0x9a));
    p.setBrush(QColor(0xfa, 0xfa, 0xfa));
    // Drawn last, so the knob covers the track and text beneath it.
    p.drawRoundedRect(k, 6, 6);
}
