// CameraScreen: the live camera's screen: the viewfinder filling the screen, mirrored as people
// expect of a camera that faces them, and a bar with Cancel, the shutter and "Choose Photo…". It only
// shows frames and reports presses; CameraImagePicker runs the camera.
//
// Return and Enter press the shutter (Space is the app's camera key, which does the same), and the
// screen takes the keyboard focus when it shows. The self-timer button (and T) cycles the timer
// through off, 3 s and 10 s; a countdown shows as large digits over the viewfinder.
//
// Children, by object name: "viewfinder" (the picture), "cancelButton", "shutterButton",
// "choosePhotoButton".
//
// Thread: main. Frames reach videoSink() from the capture session (on the main thread).
#pragma once

#include <QImage>
#include <QVideoFrame>
#include <QWidget>

class QLabel;
class QPushButton;
class QVideoSink;

class CameraScreen : public QWidget {
    Q_OBJECT
public:
    explicit CameraScreen(QWidget* parent = nullptr);

    // Where the capture session puts its frames.
    QVideoSink* videoSink() const { return sink_; }
    // Shows `frame` as the latest frame (what the sink does with each frame; tests call it).
    void setFrame(const QImage& frame);
    // The shutter is enabled while the camera is ready for a shot.
    void setShutterEnabled(bool enabled);

    // The self-timer's seconds (0: off); shown on its button.
    void setSelfTimer(int seconds);
    int selfTimer() const { return selfTimer_; }
    // The seconds left of a countdown, in large digits over the viewfinder; 0 takes them away.
    void showCountdown(int secondsLeft);
    QWidget* countdown() const;
    QPushButton* timerButton() const { return timer_; }
    static constexpr int kSelfTimerChoices[] = {0, 3, 10};

    QPushButton* shutterButton() const { return shutter_; }
    QPushButton* cancelButton() const { return cancel_; }
    QPushButton* choosePhotoButton() const { return choose_; }

    static constexpr int kBarHeight = 54;

signals:
    void shutterPressed();
    void cancelPressed();
    void choosePhotoPressed();
    // The user moved the self-timer on to its next choice (button or T).
    void selfTimerChanged(int seconds);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    class Viewfinder;

    Viewfinder* const viewfinder_;
    QVideoSink* const sink_;
    QPushButton* const cancel_;
    QPushButton* const shutter_;
    QPushButton* const choose_;
    QPushButton* const timer_;
    QLabel* const countdown_;
    int selfTimer_ = 0;
};
