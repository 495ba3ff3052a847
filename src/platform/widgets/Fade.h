// Fade: a widget's opacity ("alpha", 0 transparent .. 1 opaque), set at once or animated, carried by
// a QGraphicsOpacityEffect on the widget (which takes the place of any other effect it had).
//
// animateAlpha runs a QPropertyAnimation from the present alpha to `to`, by default over 0.5 s with
// the ease-out curve (fast start, gentle stop; the cubic Bezier 0, 0, 0.58, 1). Starting a fade, or
// setting the alpha, stops a fade already running on that widget. The animation belongs to the
// effect and deletes itself when it stops; a caller may keep the pointer only until then (a test
// can jump to the end with setCurrentTime(duration())).
//
// Thread: main.
#pragma once

#include <QEasingCurve>

class QPropertyAnimation;
class QWidget;

namespace Fade {

inline constexpr int kDurationMs = 500;

// The ease-out curve of the fades.
QEasingCurve easeOut();

// 1 when the widget has no opacity effect.
double alpha(const QWidget* widget);
void setAlpha(QWidget* widget, double alpha);
QPropertyAnimation* animateAlpha(QWidget* widget, double to, int durationMs = kDurationMs,
                                 const QEasingCurve& curve = easeOut());
// The fade running on `widget`, or nullptr.
QPropertyAnimation* runningFade(const QWidget* widget);

}  // namespace Fade
