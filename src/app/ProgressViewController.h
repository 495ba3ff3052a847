// ProgressViewController: owns the progress screen (a ProgressView) and the thread that animates it.
// While running, the animation thread asks the main thread ten times a second to take one animation
// step (callUpdate), never waiting for it; the bar therefore glides towards each reported value.
//
// Thread: every operation on the main thread. The animation thread reads only `loopFlag` and posts
// callUpdate; it touches no widget. stop() ends it within one tick; start() after stop() first joins
// the previous thread, so there is never more than one. The destructor stops and joins it.
//
// Ownership: the controller owns its view until the caller adds it to a parent widget (then the parent
// deletes it, as Qt does); view() creates it at the first call.
#pragma once

#include "app/ProgressView.h"

#include <QObject>
#include <QPointer>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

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
    bool isRunning() const { return loopFlag_.load(); }

    float progress() const { return progress_; }
    void setProgress(float value) { progress_ = value; }

    // One redraw (main thread): hands the latest progress to the view and takes one animation step.
    Q_INVOKABLE void callUpdate();

    // How many animation threads have been started, for tests.
    int threadsStarted() const { return threadsStarted_; }

private:
    void loadView();
    void viewDidLoad();
    void threadHandler();
    void joinThread();

    QPointer<ProgressView> progressView_;
    float progress_ = 0.0f;
    std::atomic<bool> loopFlag_{false};
    std::thread thread_;
    std::mutex sleepMutex_;
    std::condition_variable wake_;
    int threadsStarted_ = 0;
};
