#include "imaging/ImageProcessorBase.h"

#include "platform/Log.h"
#include "platform/MainThread.h"

#include <condition_variable>
#include <ctime>
#include <mutex>

// What a run's worker and the main thread share. The hand-offs queued on the main thread hold it too,
// so one that runs after the processor has gone finds the run cancelled and touches nothing else.
struct ImageProcessorBase::Run {
    std::mutex mutex;
    std::condition_variable changed;
    // Guarded by mutex. `cancelled` is only ever set on the main thread, so a hand-off that finds it
    // false there may call into the processor: nothing can cancel the run before the call returns
    // except that call itself.
    // `done` and `cancelled` are also atomic, so that the wait's predicate and the main thread's
    // update are ordered for the thread sanitizer whatever it makes of the mutex around them.
    std::atomic<bool> cancelled{false};
    bool delivered = false;         // the completion handler has been called
    uint64_t posted = 0;            // hand-offs queued
    std::atomic<uint64_t> done{0};  // hand-offs that have run

    bool isCancelled() {
        std::lock_guard lock(mutex);
        return cancelled;
    }
};

ImageProcessorBase::ImageProcessorBase() = default;

ImageProcessorBase::~ImageProcessorBase() { cancel(); }

void ImageProcessorBase::cancel() {
    Q_ASSERT(!processThread_.joinable() || processThread_.get_id() != std::this_thread::get_id());
    if (current_) {
        std::lock_guard lock(current_->mutex);
        current_->cancelled = true;
        current_->changed.notify_all();
    }
    if (processThread_.joinable()) processThread_.join();
}

void ImageProcessorBase::process(const Image& picture, int maxSize) {
    // The previous run has delivered its result and its thread is at most logging its last line; a
    // run still under way (which the contract rules out) is stopped rather than waited for, since
    // its worker may be waiting for this very thread.
    cancel();
    originalImage_ = picture;
    progress_ = 0.0f;
    maxSize_ = maxSize;
    isRect_ = false;
    error_.clear();
    readSettings();
    current_ = std::make_shared<Run>();
    processThread_ = std::thread([this] { threadAction(); });
}

void ImageProcessorBase::threadAction() {
    Image result = processImage();
    const std::shared_ptr<Run> run = current_;
    if (completeSelector_) {
        handOff([this, run, &result] {
            {
                std::lock_guard lock(run->mutex);
                run->delivered = true;
            }
            completeSelector_(result);
        });
    } else if (!run->isCancelled()) {
        std::lock_guard lock(run->mutex);
        run->delivered = true;  // delivered to nobody: the result is dropped
    }
    bool delivered;
    {
        std::lock_guard lock(run->mutex);
        delivered = run->delivered;
    }
    result = Image();
    originalImage_ = Image();
    // A cancelled run leaves nothing behind. (After a delivery the buffer belongs to the result until
    // freeData.)
    if (!delivered) data_.reset();
    plumeoLog(delivered ? QStringLiteral("ImageProcessingThreadComplete")
                        : QStringLiteral("ImageProcessingThreadCancelled"));
}

bool ImageProcessorBase::handOff(std::function<void()> fn) {
    const std::shared_ptr<Run> run = current_;
    std::unique_lock lock(run->mutex);
    if (run->cancelled) return false;
    const uint64_t ticket = ++run->posted;
    // Queued under the run's lock, which the hand-off takes first on the main thread: so everything the
    // worker did up to here, Qt's wake-up event included (which Qt passes on out of the sanitizer's
    // sight), is ordered before the hand-off runs.
    MainThread::perform(
        [run, ticket, fn = std::move(fn)] {
            if (run->isCancelled()) return;  // the processor may be gone: touch nothing
            fn();
            std::lock_guard doneLock(run->mutex);
            run->done = ticket;
            run->changed.notify_all();
        },
        MainThread::NoWait);
    run->changed.wait(lock, [&] { return run->cancelled || run->done >= ticket; });
    return !run->cancelled;
}

Image ImageProcessorBase::processImage() { return Image(); }

bool ImageProcessorBase::_setProgress(float value) {
    if (current_->isCancelled()) return false;
    progress_ = value;
    plumeoLog(QString::number(value));
    if (ImageProcessorDelegate* d = delegate_) return handOff([this, d] { d->progressImageProcessor(this); });
    return true;
}

Image ImageProcessorBase::fail(const QString& reason) {
    error_ = reason;
    originalImage_ = Image();
    return Image();
}

unsigned ImageProcessorBase::seedRandom() {
    const unsigned seed = seed_ ? *seed_ : unsigned(std::time(nullptr));
    random_.seed(seed);
    return seed;
}
