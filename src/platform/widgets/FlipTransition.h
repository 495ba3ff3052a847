// FlipTransition: turns a window over, about its vertical axis, from what it showed to what it shows
// next: a flip from the left (the left edge comes towards the viewer, the right edge goes back),
// 0.5 s, ease-in-out, drawn with perspective over pictures of the two screens.
//
// flip() takes a picture of the window (QWidget::grab), runs `change` at once (it puts the new
// content in place: the window holds the new widgets as soon as flip() returns), and lays the
// transition over the window, where it eats input until the end. The picture of the new content is
// taken halfway, when it first shows, so the change's layout and shows have settled. At the end the
// transition hides, calls `done`, emits finished() and deletes itself. With `animated` false, or a
// window of no size, `change` and then `done` run at once and flip() returns nullptr.
//
// A flip started while another runs on the same window first finishes the one running. A test can
// end a flip at once with finish(), or drive animation() itself.
//
// Thread: main. The transition is a child of the window (deleted with it: then neither `done` nor
// finished() comes); the returned pointer is valid until finished().
#pragma once

#include <QPixmap>
#include <QWidget>
#include <functional>

class QPropertyAnimation;

class FlipTransition : public QWidget {
    Q_OBJECT
    Q_PROPERTY(double progress READ progress WRITE setProgress)
public:
    static constexpr int kDurationMs = 500;

    static FlipTransition* flip(QWidget* window, const std::function<void()>& change,
                                std::function<void()> done = {}, bool animated = true);

    // The transition running over `window`, or nullptr.
    static FlipTransition* runningOn(const QWidget* window);

    QPropertyAnimation* animation() const { return animation_; }
    // Jumps to the end (which comes at once: hide, `done`, finished()).
    void finish();

    // 0 (the old screen, face on) .. 0.5 (edge on) .. 1 (the new screen, face on), before easing.
    double progress() const { return progress_; }
    void setProgress(double progress);

    // The angle of the turn in degrees at `progress` (eased): 0 .. 180.
    static double angleAt(double progress);

signals:
    void finished();

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    FlipTransition(QWidget* window, QPixmap from, std::function<void()> done);
    void complete();

    QWidget* const window_;
    const QPixmap from_;
    QPixmap to_;  // taken halfway
    std::function<void()> done_;
    QPropertyAnimation* const animation_;
    double progress_ = 0;
    bool completed_ = false;
};
