/*
 * Animates a flip of a window between a grab of its old content and a grab of its new content,
 * taken once the turn passes 90 degrees. flip runs the caller's change between the first grab and
 * creating the overlay; the overlay, a child of the window, eats input and drives a "progress"
 * property from 0 to 1. When the animation ends, complete hides it, runs done once, emits finished
 * and schedules deletion. Only one uncompleted transition counts per window; a new flip finishes
 * the old one first.
 */
#include "platform/widgets/FlipTransition.h"

#include <QEasingCurve>
#include <QEvent>
#include <QPainter>
#include <QPointer>
#include <QPropertyAnimation>
#include <QTransform>
#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

const QString kName = QStringLiteral("flipTransition");

}  // namespace

FlipTransition* FlipTransition::flip(QWidget* window, const std::function<void()>& change,
                                     std::function<void()> done, bool animated) {
    if (!window) return nullptr;
    // The old flip's done runs before this flip's change, keeping each change paired with its own
    // completion.
    if (FlipTransition* running = runningOn(window)) running->finish();
    if (!animated || window->width() <= 0 || window->height() <= 0) {
        if (change) change();
        if (done) done();
        return nullptr;
    }
    // The grab must come before change so from_ holds the old content.
    QPixmap from = window->grab();
    if (change) change();
    auto* transition = new FlipTransition(window, std::move(from), std::move(done));
    transition->animation_->start();
    return transition;
}

FlipTransition* FlipTransition::runningOn(const QWidget* window) {
    if (!window) return nullptr;
    for (FlipTransition* t : window->findChildren<FlipTransition*>(kName, Qt::FindDirectChildrenOnly))
        if (!t->completed_) return t;
    return nullptr;
}

FlipTransition::FlipTransition(QWidget* window, QPixmap from, std::function<void()> done)
    : QWidget(window),
      window_(window),
      from_(std::move(from)),
      done_(std::move(done)),
      animation_(new QPropertyAnimation(this, "progress", this)) {
    setObjectName(kName);
    // paintEvent fills its whole rect black before drawing, so nothing beneath needs painting.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    setGeometry(window->rect());
    window->installEventFilter(this);
    animation_->setStartValue(0.0);
    animation_->setEndValue(1.0);
    animation_->setDuration(kDurationMs);
    connect(animation_, &QPropertyAnimation::finished, this, &FlipTransition::complete);
    show();
    raise();
    setFocus(Qt::OtherFocusReason);  // keys, like clicks, stop here until the end
}

void FlipTransition::finish() {
    if (completed_) return;
    if (animation_->state() == QAbstractAnimation::Running)
        animation_->setCurrentTime(animation_->duration());  // stops it, which completes
    else
        complete();
}

double FlipTransition::angleAt(double progress) {
    static const QEasingCurve curve(QEasingCurve::InOutQuad);
    // InOutQuad eases both ends: progress 0.25 gives 0.125, so 22.5 degrees; 0.5 gives 90.
    return 180.0 * curve.valueForProgress(std::clamp(progress, 0.0, 1.0));
}

void FlipTransition::setProgress(double progress) {
    progress_ = std::clamp(progress, 0.0, 1.0);
    // Grabs the new content only once, the first time the angle passes 90; showing, raising and
    // refocusing afterwards restores the cover over the window.
    if (angleAt(progress_) > 90.0 && to_.isNull() && progress_ < 1.0) {
        // The first sight of the new screen: take its picture now, without this cover on it.
        hide();
        to_ = window_->grab();
        show();
        raise();
        setFocus(Qt::OtherFocusReason);
    }
    update();
}

void FlipTransition::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
    const double angle = angleAt(progress_);
    const bool firstHalf = angle <= 90.0;
    const QPixmap& picture = firstHalf ? from_ : to_;
    if (picture.isNull()) return;
    // The old face turns from 0 to 90 degrees, the new one from -90 back to 0. Negative angles about
    // Qt's Y axis bring the left edge towards the viewer.
    const double turn = firstHalf ? angle : angle - 180.0;
    if (std::abs(turn) >= 89.5) return;  // edge on: nothing to see
    const QPointF centre = QRectF(rect()).center();
    QTransform t;
    t.translate(centre.x(), centre.y());
    t.rotate(-turn, Qt::YAxis);
    t.translate(-centre.x(), -centre.y());
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setRenderHint(QPainter::Antialiasing);
    p.setTransform(t);
    p.drawPixmap(QRectF(rect()), picture, QRectF(picture.rect()));
    // A little shade as the face turns away from the light.
    const double shade = 0.55 * std::sin(std::abs(turn) * std::numbers::pi / 180.0);
    p.fillRect(rect(), QColor(0, 0, 0, int(std::lround(255 * shade))));
}

bool FlipTransition::eventFilter(QObject* watched, QEvent* event) {
    if (watched == window_ && event->type() == QEvent::Resize) setGeometry(window_->rect());
    return QWidget::eventFilter(watched, event);
}

void FlipTransition::complete() {
    if (completed_) return;
    completed_ = true;
    // Removing the filter stops resizes from reaching a transition that is going away.
    window_->removeEventFilter(this);
    hide();
    deleteLater();
    // done may delete the window and this child with it; the QPointer reads null then, so finished
    // is not emitted from a deleted object.
    const QPointer<FlipTransition> self(this);
    // Moving done_ out empties it, so it cannot run a second time.
    const std::function<void()> done = std::move(done_);
    if (done) done();  // may delete the window, and with it this transition
    if (self) emit finished();
}
