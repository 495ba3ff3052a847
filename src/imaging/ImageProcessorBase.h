// ImageProcessorBase: runs one picture through processImage() on a worker thread of its own,
// reports each progress value to the delegate and the finished picture to the completion handler.
//
// Threads:
//  - process(), freeData(), the accessors and the destructor are called on the main thread;
//  - processImage() and _setProgress() run on the worker thread;
//  - progressImageProcessor() and the completion handler run on the main thread, and the worker waits
//    for each to return before it goes on. The completion comes after the last progress value.
// One run at a time: call process() again only after the completion of the previous run.
//
// Ownership: the processor holds the pixel buffer of the last result (`data`). The result Image
// shares that buffer, so a picture still shown or being saved stays valid after freeData(), which only
// drops the processor's reference. The delegate is not owned and must outlive the runs.
// A run that fails (a picture that cannot be read, memory that cannot be had) completes with a null
// Image and errorString() saying why. (The base processImage's empty picture is a null Image with no
// error.)
#pragma once

#include "imaging/ColorMatrix.h"
#include "platform/Image.h"
#include "platform/PixelBuffer.h"
#include "platform/Random.h"

#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

class ImageProcessorBase;

class ImageProcessorDelegate {
public:
    virtual ~ImageProcessorDelegate() = default;
    // Main thread. processor->progress() already holds the new value.
    virtual void progressImageProcessor(ImageProcessorBase* processor) = 0;
};

class ImageProcessorBase {
public:
    static constexpr int kDefaultMaxSize = 801;

    ImageProcessorBase();
    virtual ~ImageProcessorBase();  // waits for a run in progress to end
    ImageProcessorBase(const ImageProcessorBase&) = delete;
    ImageProcessorBase& operator=(const ImageProcessorBase&) = delete;

    void setDelegate(ImageProcessorDelegate* delegate) { delegate_ = delegate; }
    // The completion target and its message, as one callable; empty: the result is dropped.
    void setCompleteSelector(std::function<void(const Image&)> handler) {
        completeSelector_ = std::move(handler);
    }

    // Starts one run with picture P and returns at once: progress 0, maxSize 801 (or `maxSize`), isRect NO.
    void process(const Image& picture) { process(picture, kDefaultMaxSize); }
    void process(const Image& picture, int maxSize);

    float progress() const { return progress_.load(); }
    void freeData() { data_.reset(); }

    int maxSize() const { return maxSize_.load(); }
    void setMaxSize(int size) { maxSize_ = size; }
    bool isRect() const { return isRect_.load(); }
    void setIsRect(bool rect) { isRect_ = rect; }

    // The seed of the next runs' random numbers; unset: the time in seconds at the start of each run.
    void setSeed(std::optional<unsigned> seed) { seed_ = seed; }
    unsigned lastSeed() const { return lastSeed_; }

    // Why the last run failed (empty when it did not). Read on the main thread after the completion.
    QString errorString() const { return error_; }

    const std::shared_ptr<PixelBuffer>& data() const { return data_; }
    const ColorMatrixCoefficients& matrix() const { return m_; }

protected:
    // The work of one run (worker thread). The base version returns an empty (null) picture.
    virtual Image processImage();
    // Publishes a progress value and waits until the delegate has had it (worker thread).
    void _setProgress(float value);
    // Ends the run as a failure with `reason` (worker thread); processImage then returns a null Image.
    Image fail(const QString& reason);
    // Seeds the run's generator (from setSeed or the time) and returns the seed.
    unsigned seedRandom();
    int rand() { return random_.next(); }

    Image originalImage_;
    std::shared_ptr<PixelBuffer> data_;
    ColorMatrixCoefficients m_{};

private:
    void threadAction();

    std::function<void(const Image&)> completeSelector_;
    std::thread processThread_;
    std::atomic<bool> running_{false};
    ImageProcessorDelegate* delegate_ = nullptr;
    std::atomic<int> maxSize_{kDefaultMaxSize};
    std::atomic<bool> isRect_{false};
    std::atomic<float> progress_{0.0f};
    std::optional<unsigned> seed_;
    unsigned lastSeed_ = 0;
    Random random_;
    QString error_;
};
