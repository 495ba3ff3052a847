// ProgressViewController: owns the progress screen (a ProgressView) and the Worker that animates it.
// While running, the animation task asks the main thread ten times a second to take one animation
// step (callUpdate), never waiting for it; the bar therefore glides towards each reported value.
//
// Thread: every operation on the main thread. The animation task touches no widget: it only sends
// callUpdate, until stop() cancels it (within one tick, and no callUpdate it sent runs after that).
// start() after stop() starts a new task; there is never more than one. The destructor stops it and
// waits for it to end.
//
// Ownership: the controller owns its view until the caller adds it to a parent widget (then the parent
// deletes it, as Qt does); view() creates it at the first call.
#pragma once

#include "app/ProgressView.h"
#include "platform/Worker.h"

#include <QObject>
#include <QPointer>

class QWidget;

class ProgressViewController : public QObject {
    Q_OBJECT
public:
    explicit ProgressViewController(QObject* parent = nullptr);
    ~ProgressViewController() override;

    // The progress screen, made at the first call (loadView, then viewDidLoad).
    QWidget* view();
    ProgressView* progressView() const { return progressView_; }

    void start();
    void stop();
    bool isRunning() const { return loopFlag_; }

    float progress() const { return progress_; }
    void setProgress(float value) { progress_ = value; }

    // One redraw (main thread): hands the latest progress to the view and takes one animation step.
    Q_INVOKABLE void callUpdate();

    // How many animation tasks have been started, for tests.
    int threadsStarted() const { return threadsStarted_; }

private:
    void loadView();
    void viewDidLoad();
    void threadHandler(const Worker::Context& animation);

    QPointer<ProgressView> progressView_;
    float progress_ = 0.0f;
    bool loopFlag_ = false;  // animating (main thread)
    int threadsStarted_ = 0;
    Worker thread_{"plumeo-progress"};
};
