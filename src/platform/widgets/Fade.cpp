/*
 * Keeps a widget's opacity in a QGraphicsOpacityEffect, set directly or by a QPropertyAnimation on
 * the effect's "opacity" property. Fades are named animation children of the effect, which is how
 * runningFade finds them and how setting or animating again stops the one running first.
 */
#include "platform/widgets/Fade.h"

#include <QGraphicsOpacityEffect>
#include <QPropertyAnimation>
#include <QWidget>
#include <algorithm>

namespace Fade {
namespace {

// The name tells fades apart from any other animation parented to the effect.
const QString kFadeName = QStringLiteral("plumeoFade");

QGraphicsOpacityEffect* opacityEffect(const QWidget* widget) {
    return qobject_cast<QGraphicsOpacityEffect*>(widget->graphicsEffect());
}

QGraphicsOpacityEffect* ensureEffect(QWidget* widget) {
    // An opacity effect already there is reused; any other kind of effect is replaced by a new
    // one.
    if (auto* effect = opacityEffect(widget)) return effect;
    auto* effect = new QGraphicsOpacityEffect(widget);
    effect->setOpacity(1.0);
    widget->setGraphicsEffect(effect);  // takes ownership, deletes the previous effect
    return effect;
}

void stopFade(const QWidget* widget) {
    // Fades start with DeleteWhenStopped, so stopping one also schedules its deletion.
    if (QPropertyAnimation* running = runningFade(widget)) running->stop();  // deletes itself
}

}  // namespace

QEasingCurve easeOut() {
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0.0, 0.0), QPointF(0.58, 1.0), QPointF(1.0, 1.0));
    return curve;
}

double alpha(const QWidget* widget) {
    const QGraphicsOpacityEffect* effect = widget ? opacityEffect(widget) : nullptr;
    return effect ? effect->opacity() : 1.0;
}

void setAlpha(QWidget* widget, double alpha) {
    if (!widget) return;
    stopFade(widget);
    // Out-of-range values are clamped, so 1.4 sets 1 and -0.2 sets 0.
    ensureEffect(widget)->setOpacity(std::clamp(alpha, 0.0, 1.0));
}

QPropertyAnimation* animateAlpha(QWidget* widget, double to, int durationMs, const QEasingCurve& curve) {
    if (!widget) return nullptr;
    stopFade(widget);
    QGraphicsOpacityEffect* effect = ensureEffect(widget);
    // Parented to the effect, so the animation goes when the effect or widget goes.
    auto* animation = new QPropertyAnimation(effect, "opacity", effect);
    animation->setObjectName(kFadeName);
    // Starting from the present opacity lets a fade stopped midway continue from where it stood,
    // without a jump.
    animation->setStartValue(effect->opacity());
    animation->setEndValue(std::clamp(to, 0.0, 1.0));
    // Negative durations become 0.
    animation->setDuration(std::max(0, durationMs));
    animation->setEasingCurve(curve);
    animation->start(QAbstractAnimation::DeleteWhenStopped);
    return animation;
}

QPropertyAnimation* runningFade(const QWidget* widget) {
    const QGraphicsOpacityEffect* effect = widget ? opacityEffect(widget) : nullptr;
    if (!effect) return nullptr;
    // A stopped fade lingers until its deferred deletion; only a running one counts.
    for (QPropertyAnimation* animation :
         effect->findChildren<QPropertyAnimation*>(kFadeName, Qt::FindDirectChildrenOnly))
        if (animation->state() != QAbstractAnimation::Stopped) return animation;
    return nullptr;
}

}  // namespace Fade
