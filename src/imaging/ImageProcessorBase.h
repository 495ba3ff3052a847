// ImageProcessorBase: runs one picture through processImage() on a Worker of its own, reports each
// progress value to the delegate and the finished picture to the completion handler.
//
// Threads:
//  - process(), cancel(), freeData(), the accessors and the destructor are called on the main thread;
//  - processImage() and _setProgress() run on the worker thread;
//  - progressImageProcessor() and the completion handler run on the main thread, and the worker waits
//    for each to return before it goes on. The completion comes after the last progress value.
//  - The hand-offs are the Worker's (Worker::Context::handOff), so they are ordered for the thread
//    sanitizer too.
// One run at a time: call process() again only after the completion of the previous run (a run still
// under way is cancelled first).
//
// Settings: process() takes what the run needs from the user defaults (readSettings(), main thread);
// the worker never reads the user defaults.
//
// Cancelling: cancel() stops the run at its next step (each progress value, and before the
// completion); from then on no progress message and no completion is sent, not even one already
// queued on the main thread, and the run frees its pixel buffer. cancel() returns once the run has
// ended on the worker. That is never long: the worker's wait for the main thread ends with the cancel,
// and a step is at most one pass over the picture. The destructor cancels, and runs no events.
// A subclass whose processImage() uses members of its own calls cancel() in its own destructor, so
// the worker has stopped before those members go.
//
// Ownership: the processor holds the pixel buffer of the last result (`data`). The result Image
// shares that buffer, so a picture still shown or being saved stays valid after freeData(), which only
// drops the processor's reference. The delegate is not owned and must outlive the runs.
// A run that fails (a picture that cannot be read, memory that cannot be had) completes with the
// Status saying why. (The base processImage's empty picture is a null Image.)
#pragma once

#include "imaging/ColorMatrix.h"
#include "platform/Image.h"
#include "platform/PixelBuffer.h"
#include "platform/Random.h"
#include "platform/Status.h"
#include "platform/Worker.h"

#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class ImageProcessorBase;

class ImageProcessorDelegate {
public:
    virtual ~ImageProcessorDelegate() = default;
    // Main thread. processor->progress() already holds the new value. May cancel or destroy the
    // processor.
    virtual void progressImageProcessor(ImageProcessorBase* processor) = 0;
};

class ImageProcessorBase {
public:
    static constexpr int kDefaultMaxSize = 801;

    ImageProcessorBase();
    virtual ~ImageProcessorBase();  // cancels a run in progress and waits for it to end
    ImageProcessorBase(const ImageProcessorBase&) = delete;
    ImageProcessorBase& operator=(const ImageProcessorBase&) = delete;

    void setDelegate(ImageProcessorDelegate* delegate) { delegate_ = delegate; }
    // The completion target and its message, as one callable: the picture, or why there is none.
    // Empty: the result is dropped. It may cancel or destroy the processor.
    using CompleteHandler = std::function<void(const Result<Image>&)>;
    void setCompleteSelector(CompleteHandler handler) { completeSelector_ = std::move(handler); }

    // Starts one run with picture P and returns at once: progress 0, maxSize 801 (or `maxSize`), isRect
    // NO, the settings read.
    void process(const Image& picture) { process(picture, kDefaultMaxSize); }
    // When no thread can be had for the run, the completion comes at once, from inside process(),
    // with the failure.
    void process(const Image& picture, int maxSize);
    // Stops the run in progress, if any, and waits for it to end (see above). A run that has
    // already delivered its completion keeps its result.
    void cancel();

    float progress() const { return progress_.load(); }
    void freeData() { data_.reset(); }

    int maxSize() const { return maxSize_.load(); }
    void setMaxSize(int size) { maxSize_ = size; }
    bool isRect() const { return isRect_.load(); }
    void setIsRect(bool rect) { isRect_ = rect; }

    // The seed of the next runs' random numbers; unset: the time in seconds at the start of each run.
    void setSeed(std::optional<unsigned> seed) { seed_ = seed; }

    const std::shared_ptr<PixelBuffer>& data() const { return data_; }
    const ColorMatrixCoefficients& matrix() const { return m_; }

protected:
    // The work of one run (worker thread): the picture, or why there is none. The base version
    // returns an empty (null) picture.
    virtual Result<Image> processImage();
    // Takes from the user defaults what the run needs (main thread, by process(), before the worker
    // starts). The base reads nothing.
    virtual void readSettings() {}
    // Publishes a progress value and waits until the delegate has had it (worker thread). False when
    // the run is cancelled: processImage() then returns at once (its result is dropped).
    [[nodiscard]] bool _setProgress(float value);
    // Seeds the run's generator (from setSeed or the time) and returns the seed.
    unsigned seedRandom();
    int rand() { return random_.next(); }

    Image originalImage_;
    std::shared_ptr<PixelBuffer> data_;
    ColorMatrixCoefficients m_{};

private:
    void threadAction(const Worker::Context& run);

    CompleteHandler completeSelector_;
    // The current run's link to its Worker: set and read on the worker thread only, while it runs.
    const Worker::Context* context_ = nullptr;
    ImageProcessorDelegate* delegate_ = nullptr;
    std::atomic<int> maxSize_{kDefaultMaxSize};
    std::atomic<bool> isRect_{false};
    std::atomic<float> progress_{0.0f};
    std::optional<unsigned> seed_;
    Random random_;
    Worker processThread_{"plumeo-process"};  // last: it goes first, ending any run that uses the rest
};
