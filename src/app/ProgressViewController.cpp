/*
 * Drives the progress screen. view() builds the ProgressView at its first call. start() resets the
 * view and posts one animation task to the Worker. That task asks the main thread every 100 ms to
 * run callUpdate, which copies the controller's progress into the view and takes one drawRect
 * step. stop() clears the running flag and cancels the task. The destructor stops the task, waits
 * for the Worker to go idle and deletes a view that no parent has taken.
 */
#include "app/ProgressViewController.h"

#include "app/ProgressView.h"
#include "platform/Log.h"

#include <chrono>

ProgressViewController::ProgressViewController(QObject* parent) : QObject(parent) {}

ProgressViewController::~ProgressViewController() {
    // The task is cancelled before the wait, so the loop in threadHandler has been told to end
    // before waitForIdle blocks on it.
    stop();
    thread_.waitForIdle();
    // A view never handed to a parent is still ours.
    if (progressView_ && !progressView_->parent()) delete progressView_.data();
}

QWidget* ProgressViewController::view() {
    if (!progressView_) {
        loadView();
        viewDidLoad();
    }
    return progressView_;
}

void ProgressViewController::loadView() {
    plumeoLog(QStringLiteral("progress view controller load view"));
    progressView_ = new ProgressView();
}

void ProgressViewController::viewDidLoad() {
    progressView_->setProgress(0.1f);
    progressView_->update();
}

void ProgressViewController::start() {
    if (loopFlag_) return;  // already animating
    loopFlag_ = true;
    // The controller's value restarts at 0.01 while resetProgress sets the view's target to 0, so
    // the first callUpdate hands 0.01 to the view.
    progress_ = 0.01f;
    view();
    progressView_->resetProgress();
    ++threadsStarted_;
    if (!thread_.post([this](const Worker::Context& animation) { threadHandler(animation); }))
        plumeoLog(QStringLiteral("Progress animation cannot start: the bar stays still"));
}

void ProgressViewController::stop() {
    loopFlag_ = false;
    thread_.cancel();
}

void ProgressViewController::callUpdate() {
    if (!progressView_) return;
    progressView_->setProgress(progress_);
    progressView_->drawRect();
}

// On the animation Worker: touches nothing of this object but what the main thread runs for it.
void ProgressViewController::threadHandler(const Worker::Context& animation) {
    do {
        // notify does not wait for callUpdate to run. The loop ends when sleepFor returns false.
        animation.notify([this] { callUpdate(); });
    } while (animation.sleepFor(std::chrono::milliseconds(100)));
    plumeoLog(QStringLiteral("Progress Threa Complete"));
}
