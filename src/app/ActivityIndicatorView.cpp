/*
 * Animates the busy indicator: a child QTimer advances phase_ on each tick and schedules a
 * repaint, and paintEvent draws twelve rounded spokes round the centre with their alpha fading
 * behind phase_. Starting and stopping also show or hide the widget, following hidesWhenStopped_.
 */
#include "app/ActivityIndicatorView.h"

#include <QPainter>
#include <QPainterPath>

ActivityIndicatorView::ActivityIndicatorView(QWidget* parent) : QWidget(parent), timer_(this) {
    setAttribute(Qt::WA_TranslucentBackground);
    setAccessibleName(QStringLiteral("In progress"));
    // 1000 / 12 in integer arithmetic is 83 ms, so one full turn takes about 996 ms.
    timer_.setInterval(1000 / kSpokes);
    connect(&timer_, &QTimer::timeout, this, [this] {
        phase_ = (phase_ + 1) % kSpokes;
        update();
    });
    // No timer is running yet, so with the default hidesWhenStopped_ the widget starts hidden.
    setVisible(!hidesWhenStopped_);
}

void ActivityIndicatorView::startAnimating() {
    if (!timer_.isActive()) timer_.start();
    show();
}

void ActivityIndicatorView::stopAnimating() {
    timer_.stop();
    if (hidesWhenStopped_) hide();
    update();
}

void ActivityIndicatorView::setHidesWhenStopped(bool hides) {
    hidesWhenStopped_ = hides;
    if (!isAnimating()) setVisible(!hides);
}

void ActivityIndicatorView::setColor(const QColor& color) {
    color_ = color;
    update();
}

void ActivityIndicatorView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal side = std::min(width(), height());
    painter.translate(width() / 2.0, height() / 2.0);
    painter.scale(side / 100.0, side / 100.0);  // drawn on a 100 x 100 square round the centre
    painter.setPen(Qt::NoPen);
    QPainterPath spoke;
    // A 9 × 26 bar running from 48 to 22 units above the centre; the 4.5 radius rounds both of its
    // ends fully.
    spoke.addRoundedRect(QRectF(-4.5, -48, 9, 26), 4.5, 4.5);
    for (int i = 0; i < kSpokes; ++i) {
        // The brightest spoke at `phase_`, the ones behind it fading out.
        const int behind = (phase_ - i + kSpokes) % kSpokes;
        QColor c = color_;
        // With phase_ 3, spoke 1 is 2 behind and gets alpha × (1 − 0.75 × 2 / 11) ≈ 0.86, while
        // spoke 4 is 11 behind and gets 0.25; when stopped, every spoke is drawn at 0.45.
        c.setAlphaF(c.alphaF() * (isAnimating() ? 1.0 - 0.75 * behind / (kSpokes - 1) : 0.45));
        painter.save();
        painter.rotate(360.0 * i / kSpokes);
        painter.fillPath(spoke, c);
        painter.restore();
    }
}
