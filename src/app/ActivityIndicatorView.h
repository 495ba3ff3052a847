// ActivityIndicatorView: a spinning busy indicator, twelve spokes round the centre whose brightness
// runs round the circle, one step every 1/12 s while it animates. Stopped, it is hidden when
// hidesWhenStopped() holds (the default) and otherwise drawn still.
//
// Thread: main. The timer that turns it is its own child.
#pragma once

#include <QColor>
#include <QTimer>
#include <QWidget>

class ActivityIndicatorView : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QColor color READ color WRITE setColor)
    Q_PROPERTY(bool hidesWhenStopped READ hidesWhenStopped WRITE setHidesWhenStopped)
public:
    static constexpr int kSpokes = 12;

    explicit ActivityIndicatorView(QWidget* parent = nullptr);

    void startAnimating();
    void stopAnimating();
    bool isAnimating() const { return timer_.isActive(); }

    bool hidesWhenStopped() const { return hidesWhenStopped_; }
    void setHidesWhenStopped(bool hides);
    QColor color() const { return color_; }
    void setColor(const QColor& color);
    // The spoke drawn brightest (0 .. kSpokes - 1); it moves on by one at each step.
    int phase() const { return phase_; }

    QSize sizeHint() const override { return {37, 37}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QTimer timer_;
    QColor color_ = Qt::white;
    bool hidesWhenStopped_ = true;
    int phase_ = 0;
};
