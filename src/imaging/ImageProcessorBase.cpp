#include "imaging/ImageProcessorBase.h"

#include "platform/Log.h"

#include <atomic>
#include <ctime>

ImageProcessorBase::ImageProcessorBase() = default;

ImageProcessorBase::~ImageProcessorBase() { cancel(); }

void ImageProcessorBase::cancel() {
    processThread_.cancel();
    processThread_.waitForIdle();
}

void ImageProcessorBase::process(const Image& picture, int maxSize) {
    // The previous run has delivered its result and is at most logging its last line; a run still
    // under way (which the contract rules out) is stopped rather than waited for, since it may be
    // waiting for this very thread.
    cancel();
    originalImage_ = picture;
    progress_ = 0.0f;
    maxSize_ = maxSize;
    isRect_ = false;
    readSettings();
    const Status started = processThread_.post([this](const Worker::Context& run) { threadAction(run); });
    if (!started) {
        // No thread to run on (the system is out of threads): the run fails at once, and says so
        // from here, since there is no thread to say it from.
        originalImage_ = Image();
        if (completeSelector_)
            completeSelector_(started.prefixed(QStringLiteral("cannot process the picture: ")));
    }
}

void ImageProcessorBase::threadAction(const Worker::Context& run) {
    context_ = &run;
    Result<Image> result = processImage();
    originalImage_ = Image();
    // Set on the main thread just before the handler is called: a handler that cancels or destroys the
    // processor ends the hand-off's wait, yet the result is delivered.
    std::atomic<bool> delivered{false};
    if (completeSelector_) {
        // The hand-off holds its own copies of the handler and the result: the handler may destroy the
        // processor, which ends this run while the handler is still going.
        (void)run.handOff([handler = completeSelector_, result, &delivered] {
            delivered = true;
            handler(result);
        });
    } else {
        delivered = !run.cancelled();  // delivered to nobody: the result is dropped
    }
    result = Image();
    context_ = nullptr;
    // A cancelled run leaves nothing behind. (After a delivery the buffer belongs to the result until
    // freeData.)
    if (!delivered) data_.reset();
    plumeoLog(delivered ? QStringLiteral("ImageProcessingThreadComplete")
                        : QStringLiteral("ImageProcessingThreadCancelled"));
}

Result<Image> ImageProcessorBase::processImage() { return Image(); }

bool ImageProcessorBase::_setProgress(float value) {
    if (context_->cancelled()) return false;
    progress_ = value;
    plumeoLog(QString::number(value));
    if (ImageProcessorDelegate* d = delegate_)
        return context_->handOff([this, d] { d->progressImageProcessor(this); });
    return true;
}

unsigned ImageProcessorBase::seedRandom() {
    const unsigned seed = seed_ ? *seed_ : unsigned(std::time(nullptr));
    random_.seed(seed);
    return seed;
}
