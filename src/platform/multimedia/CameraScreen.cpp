/*
 * Builds the camera screen: a private Viewfinder that paints the latest frame mirrored and cropped
 * to fill its area, over a bar holding Cancel, the self-timer button, the shutter and "Choose
 * Photo…". Frames come in through the screen's own QVideoSink, whose videoFrameChanged is handed
 * to the viewfinder; setFrame feeds a QImage the same way. Button clicks and the Return, Enter and
 * T keys become the screen's signals, and the self-timer button steps through kSelfTimerChoices
 * and reports each new choice. The countdown label is a child of the viewfinder and is sized to it
 * each time a count is shown.
 */
#include "platform/multimedia/CameraScreen.h"

#include <QBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVideoSink>
#include <algorithm>
#include <iterator>

// The picture: the latest frame mirrored left to right, filling the area (cropped, not squeezed).
// A frame from the camera is turned into pixels only when painted, so frames that come faster than
// the screen repaints cost nothing.
class CameraScreen::Viewfinder : public QWidget {
public:
    Viewfinder() {
        setObjectName(QStringLiteral("viewfinder"));
        // The opaque-paint flag holds because paintEvent fills the whole rect with black before
        // drawing, so Qt need not clear the background first.
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

    // Keeps the frame and drops the cached image so the next paint converts this frame; update()
    // only schedules a repaint, so frames that arrive between two paints replace each other
    // without ever being converted.
    void setVideoFrame(const QVideoFrame& frame) {
        frame_ = frame;
        image_ = QImage();
        update();
    }
    // Clears the frame so paintEvent uses this image as it is, rather than converting an older
    // frame over it.
    void setImage(const QImage& image) {
        frame_ = QVideoFrame();
        image_ = image;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), Qt::black);
        // The conversion is cached in image_, so repeated paints of one frame convert it once; a
        // frame that converts to a null image leaves the "Starting the camera…" text on screen.
        if (image_.isNull() && frame_.isValid()) image_ = frame_.toImage();
        if (image_.isNull()) {
            p.setPen(QColor(200, 200, 200));
            p.drawText(rect(), Qt::AlignCenter, tr("Starting the camera\u2026"));
            return;
        }
        // Cover the area, keeping the frame's proportions, centred.
        const QSizeF size =
            QSizeF(image_.size()).scaled(QSizeF(this->size()), Qt::KeepAspectRatioByExpanding);
        // Example: a 640×480 frame in a 400×400 area scales by expanding to about 533×400, so x is
        // (400−533)/2 ≈ −67 and both sides lose the same width.
        const QRectF target(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), size);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        // Translating by the width and then scaling x by −1 maps x to width−x; the target is
        // centred, so mirroring leaves it in the same place.
        p.translate(width(), 0);
        p.scale(-1, 1);  // mirror: the preview moves the way the user does
        p.drawImage(target, image_);
    }

private:
    QVideoFrame frame_;
    QImage image_;
};

CameraScreen::CameraScreen(QWidget* parent)
    : QWidget(parent),
      viewfinder_(new Viewfinder),
      sink_(new QVideoSink(this)),
      cancel_(new QPushButton(tr("Cancel"))),
      shutter_(new QPushButton),
      choose_(new QPushButton(tr("Choose Photo\u2026"))),
      timer_(new QPushButton),
      countdown_(new QLabel) {
    setObjectName(QStringLiteral("cameraScreen"));
    // Strong focus, together with setFocus in showEvent, lets keyPressEvent get Return, Enter and
    // T without a click first.
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("CameraScreen { background: black; }"));
    cancel_->setObjectName(QStringLiteral("cancelButton"));
    shutter_->setObjectName(QStringLiteral("shutterButton"));
    choose_->setObjectName(QStringLiteral("choosePhotoButton"));
    shutter_->setToolTip(tr("Take the picture"));
    shutter_->setFixedSize(44, 44);
    // Starts disabled until the picker calls setShutterEnabled; keyPressEvent checks the same
    // state, so Return does nothing before then.
    shutter_->setEnabled(false);
    shutter_->setAccessibleName(tr("Take the picture"));
    timer_->setObjectName(QStringLiteral("timerButton"));
    timer_->setToolTip(tr("Self-timer (T)"));
    // setSelfTimer writes to timer_, which the initializer list has already built; the screen
    // starts with the timer off, labelled "Timer".
    setSelfTimer(0);
    // The countdown's digits, over the middle of the viewfinder; hidden until a countdown runs.
    countdown_->setObjectName(QStringLiteral("countdown"));
    // Parented to the viewfinder rather than put in a layout, so it floats over the picture;
    // showCountdown gives it the viewfinder's rect.
    countdown_->setParent(viewfinder_);
    countdown_->setAlignment(Qt::AlignCenter);
    // Lets clicks pass through the digits to the viewfinder beneath.
    countdown_->setAttribute(Qt::WA_TransparentForMouseEvents);
    countdown_->setStyleSheet(QStringLiteral("color: white; font-size: 96px; font-weight: bold;"));
    countdown_->hide();

    auto* bar = new QWidget;
    bar->setObjectName(QStringLiteral("cameraBar"));
    bar->setFixedHeight(kBarHeight);
    bar->setAttribute(Qt::WA_StyledBackground);
    bar->setStyleSheet(QStringLiteral(
        "QWidget#cameraBar { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #3a3a3e, stop:1 "
        "#111114); }"
        "QPushButton { color: white; background: transparent; border: none; padding: 6px; font-size: 14px; }"
        "QPushButton:pressed { color: #9fb6ff; }"
        "QPushButton#shutterButton { background: white; border: 4px solid #8d8d92; border-radius: 22px; }"
        "QPushButton#shutterButton:pressed { background: #d0d0d4; }"
        "QPushButton#shutterButton:disabled { background: #5a5a5e; }"));
    auto* barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(6, 0, 6, 0);
    barLayout->addWidget(cancel_, 1, Qt::AlignLeft);
    barLayout->addWidget(timer_, 0, Qt::AlignLeft);
    barLayout->addWidget(shutter_, 0, Qt::AlignCenter);
    barLayout->addWidget(choose_, 1, Qt::AlignRight);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(viewfinder_, 1);
    layout->addWidget(bar);

    connect(sink_, &QVideoSink::videoFrameChanged, viewfinder_,
            [this](const QVideoFrame& frame) { viewfinder_->setVideoFrame(frame); });
    connect(shutter_, &QPushButton::clicked, this, &CameraScreen::shutterPressed);
    connect(cancel_, &QPushButton::clicked, this, &CameraScreen::cancelPressed);
    connect(choose_, &QPushButton::clicked, this, &CameraScreen::choosePhotoPressed);
    // The new choice is emitted here and not in setSelfTimer, so selfTimerChanged reports only
    // user changes and setting the timer from code does not echo back.
    connect(timer_, &QPushButton::clicked, this, [this] {
        // The next choice after the current one, round the list.
        const auto* choices = std::begin(kSelfTimerChoices);
        // Example: with selfTimer_ at 3, at points to 3 and next is 10; at 10, the last entry,
        // next wraps to 0; a value not in the list also starts again at 0.
        const auto* at = std::find(choices, std::end(kSelfTimerChoices), selfTimer_);
        const int next =
            (at == std::end(kSelfTimerChoices) || at + 1 == std::end(kSelfTimerChoices)) ? choices[0] : at[1];
        setSelfTimer(next);
        emit selfTimerChanged(next);
    });
}

void CameraScreen::setSelfTimer(int seconds) {
    selfTimer_ = seconds;
    timer_->setText(seconds > 0 ? tr("%1 s").arg(seconds) : tr("Timer"));
    timer_->setAccessibleName(seconds > 0 ? tr("Self-timer: %1 seconds").arg(seconds)
                                          : tr("Self-timer: off"));
}

QWidget* CameraScreen::countdown() const { return countdown_; }

void CameraScreen::showCountdown(int secondsLeft) {
    // Zero or a negative count hides the digits instead of showing them.
    if (secondsLeft <= 0) {
        countdown_->hide();
        return;
    }
    countdown_->setText(QString::number(secondsLeft));
    // Sized on every call because the viewfinder may have been resized since the last count; raise
    // keeps the label above the viewfinder's other children.
    countdown_->setGeometry(viewfinder_->rect());
    countdown_->show();
    countdown_->raise();
}

void CameraScreen::setFrame(const QImage& frame) { viewfinder_->setImage(frame); }

void CameraScreen::keyPressEvent(QKeyEvent* event) {
    // Modifiers must be exactly none, so Shift+Return and similar combinations fall through to
    // QWidget's handling.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        event->modifiers() == Qt::NoModifier) {
        // While the shutter is disabled the key is still taken here and goes no further.
        if (shutter_->isEnabled()) emit shutterPressed();
        return;
    }
    if (event->key() == Qt::Key_T && event->modifiers() == Qt::NoModifier) {
        // click() runs the same lambda as a mouse click, so the timer steps on and
        // selfTimerChanged is emitted.
        timer_->click();
        return;
    }
    // QWidget's handler ignores other keys, such as Esc and Space, so they go on to the parent.
    QWidget::keyPressEvent(event);
}

void CameraScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    setFocus(Qt::OtherFocusReason);
}

void CameraScreen::setShutterEnabled(bool enabled) { shutter_->setEnabled(enabled); }
