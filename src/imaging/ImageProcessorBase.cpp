#include "imaging/ImageProcessorBase.h"

#include "platform/Log.h"
#include "platform/MainThread.h"

#include <QCoreApplication>
#include <ctime>

ImageProcessorBase::ImageProcessorBase() = default;

ImageProcessorBase::~ImageProcessorBase() {
    // The worker may be waiting for the main thread: keep serving it until the run has ended.
    while (running_.load()) {
        if (MainThread::isCurrent())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        else
            std::this_thread::yield();
    }
    if (processThread_.joinable()) processThread_.join();
}

void ImageProcessorBase::process(const Image& picture, int maxSize) {
    // The previous run has delivered its result; its thread is at most logging its last line.
    if (processThread_.joinable()) processThread_.join();
    originalImage_ = picture;
    progress_ = 0.0f;
    maxSize_ = maxSize;
    isRect_ = false;
    error_.clear();
    running_ = true;
    processThread_ = std::thread([this] { threadAction(); });
}

void ImageProcessorBase::threadAction() {
    Image result = processImage();
    if (completeSelector_) MainThread::perform([&] { completeSelector_(result); }, MainThread::Wait);
    result = Image();
    plumeoLog(QStringLiteral("ImageProcessingThreadComplete"));
    running_ = false;
}

Image ImageProcessorBase::processImage() { return Image(); }

void ImageProcessorBase::_setProgress(float value) {
    progress_ = value;
    plumeoLog(QString::number(value));
    if (ImageProcessorDelegate* d = delegate_)
        MainThread::perform([this, d] { d->progressImageProcessor(this); }, MainThread::Wait);
}

Image ImageProcessorBase::fail(const QString& reason) {
    error_ = reason;
    originalImage_ = Image();
    return Image();
}

unsigned ImageProcessorBase::seedRandom() {
    lastSeed_ = seed_ ? *seed_ : unsigned(std::time(nullptr));
    random_.seed(lastSeed_);
    return lastSeed_;
}
