#include "app/ProgressViewController.h"

#include "app/ProgressView.h"
#include "platform/Log.h"

#include <QMetaObject>
#include <chrono>

ProgressViewController::ProgressViewController(QObject* parent) : QObject(parent) {}

ProgressViewController::~ProgressViewController() {
    stop();
    joinThread();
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
    if (loopFlag_.load()) return;  // already animating
    joinThread();                  // a stopped thread ends at once once woken
    loopFlag_ = true;
    progress_ = 0.01f;
    view();
    progressView_->resetProgress();
    ++threadsStarted_;
    thread_ = std::thread([this] { threadHandler(); });
}

void ProgressViewController::stop() {
    {
        std::lock_guard lock(sleepMutex_);
        loopFlag_ = false;
    }
    wake_.notify_all();
}

void ProgressViewController::callUpdate() {
    if (!progressView_) return;
    progressView_->setProgress(progress_);
    progressView_->drawRect();
}

void ProgressViewController::threadHandler() {
    std::unique_lock lock(sleepMutex_);
    while (loopFlag_.load()) {
        // Queued on the main thread; dropped by Qt if this controller is gone by then (the destructor
        // joins this thread first, so the post itself never races the destruction).
        QMetaObject::invokeMethod(this, "callUpdate", Qt::QueuedConnection);
        wake_.wait_for(lock, std::chrono::milliseconds(100), [this] { return !loopFlag_.load(); });
    }
    lock.unlock();
    plumeoLog(QStringLiteral("Progress Threa Complete"));
}

void ProgressViewController::joinThread() {
    if (thread_.joinable()) thread_.join();
}
