// ProgressView: the progress screen's view. It shows the bundle picture "NowProcessing" at its own
// size and a white bar, 1 point high at x 7, y 148, that glides towards a target width of
// 101 × progress: every drawRect() step closes a fifth of the remaining gap. The view is the size of
// the picture, centred on the 320 × 480 main view and raised by 5 points. Without the picture the view
// is 100 × 100 and shows the bar alone.
//
// Thread: main.
#pragma once

#include <QImage>
#include <QRectF>
#include <QWidget>

class ProgressView : public QWidget {
    Q_OBJECT
public:
    static constexpr float kBarX = 7.0f;
    static constexpr float kBarY = 148.0f;
    static constexpr float kBarLength = 101.0f;

    explicit ProgressView(QWidget* parent = nullptr);
    ~ProgressView() override;

    float progress() const { return progress_; }
    // Stores the target; the bar moves only at the next drawRect().
    void setProgress(float value) { progress_ = value; }
    // Target 0, bar back to width 1.
    void resetProgress();
    // One animation step: the bar closes 20 % of the gap to its target width, then is repainted.
    void drawRect();

    QRectF progressBarFrame() const { return bar_; }
    const QImage& picture() const { return picture_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage picture_;
    QRectF bar_{kBarX, kBarY, kBarLength, 1.0};
    float progress_ = 0.01f;
};
