// The processor's thread hand-offs and the pipeline's steps, run for real on a worker thread.
#include "Fixtures.h"
#include "TestSupport.h"
#include "imaging/PlumeoImageProcessor.h"
#include "platform/Log.h"
#include "platform/MainThread.h"
#include "platform/Random.h"
#include "platform/UserDefaults.h"

#include <gtest/gtest.h>
#include <QDir>
#include <atomic>
#include <cmath>
#include <thread>

namespace {

struct Recorder : ImageProcessorDelegate {
    std::vector<float> published;  // values seen by the delegate
    std::vector<float> read;       // progress() read during each message
    std::vector<QString> events;
    void progressImageProcessor(ImageProcessorBase* p) override {
        EXPECT_TRUE(MainThread::isCurrent());
        published.push_back(p->progress());
        read.push_back(p->progress());
        events.push_back(QStringLiteral("progress"));
    }
};

class ImageProcessor : public ::testing::Test {
protected:
    void SetUp() override {
        UserDefaults::setStandard(std::make_unique<UserDefaults>());
        processor.setDelegate(&recorder);
        processor.setCompleteSelector([this](const Result<Image>& image) {
            EXPECT_TRUE(MainThread::isCurrent());
            result = image.valueOr(Image());
            error = image.error();
            recorder.events.push_back(QStringLiteral("complete"));
            completed = true;
        });
    }
    // Runs one picture to its completion and waits for the worker's last log line.
    void run(const Image& picture, std::optional<unsigned> seed = 1) {
        completed = false;
        processor.setSeed(seed);
        processor.process(picture);
        ASSERT_TRUE(waitUntil([&] { return completed; }));
        ASSERT_TRUE(
            waitUntil([&] { return log.lines().contains(QStringLiteral("ImageProcessingThreadComplete")); }));
    }
    void set(const char* key, const QVariant& v) {
        UserDefaults::standard().setObject(v, QString::fromLatin1(key));
    }

    LogCapture log;
    Recorder recorder;
    PlumeoImageProcessor processor;
    Image result;
    QString error;  // why the last run failed
    bool completed = false;
};

Image photo(int w, int h, int exif = 1) {
    return Image::fromData(jpegOf(gradientPicture(w, h), exifSegment(quint16(exif)))).valueOr(Image());
}

// Threads of this process right now.
qsizetype threadCount() {
    return QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size();
}

// The count drops back to `count`: a thread just joined may still be listed for a moment.
bool noThreadAbove(qsizetype count) {
    return waitUntil([&] { return threadCount() <= count; }, 2000);
}

const std::vector<float> kAllValues{0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.9f, 1.0f};

// While alive, the pixel buffer `after` allocations from now cannot be had.
struct FailedAllocation {
    explicit FailedAllocation(int after) { PixelBuffer::failAllocationForTest(after); }
    ~FailedAllocation() { PixelBuffer::failAllocationForTest(-1); }
};

}  // namespace

TEST_F(ImageProcessor, PublishesEveryProgressValueInOrderThenCompletes) {
    processor.setMaxSize(5);
    processor.setIsRect(true);
    run(photo(1600, 1200));
    const std::vector<float> expected{0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.9f, 1.0f};
    EXPECT_EQ(recorder.published, expected);
    EXPECT_EQ(recorder.read, expected);
    ASSERT_EQ(recorder.events.size(), 9u);
    EXPECT_EQ(recorder.events.back(), QStringLiteral("complete"));
    ASSERT_FALSE(result.isNull());
    EXPECT_EQ(QSize(result.width(), result.height()), QSize(801, 601));  // maxSize and isRect were reset
    const QStringList lines = log.lines();
    EXPECT_EQ(lines.first(), QStringLiteral("0.1"));
    EXPECT_LT(lines.indexOf(QStringLiteral("1")),
              lines.indexOf(QStringLiteral("ImageProcessingThreadComplete")));
    EXPECT_TRUE(lines.contains(QStringLiteral("DrawVignetting")));
    EXPECT_TRUE(lines.contains(QStringLiteral("Horizontal Vignetting")));
}

TEST_F(ImageProcessor, ProcessResetsProgressSizeAndSquareFlag) {
    processor.setMaxSize(5);
    processor.setIsRect(true);
    completed = false;
    processor.process(photo(64, 48));
    EXPECT_EQ(processor.maxSize(), 801);
    EXPECT_FALSE(processor.isRect());
    EXPECT_LE(processor.progress(), 0.1f);
    ASSERT_TRUE(waitUntil([&] { return completed; }));
}

TEST_F(ImageProcessor, TheResultSharesTheBufferAndOutlivesFreeData) {
    run(photo(300, 200));
    ASSERT_FALSE(result.isNull());
    EXPECT_EQ(result.buffer(), processor.data());
    processor.data()->data()[0] = 7;  // changing data changes the picture
    EXPECT_EQ(qimagePixels(result)->constBits()[0], 7);
    processor.freeData();
    processor.freeData();
    EXPECT_EQ(processor.data(), nullptr);
    EXPECT_EQ(qimagePixels(result)->constBits()[0], 7);  // still valid: the picture holds the pixels
}

TEST_F(ImageProcessor, WithoutDelegateOrTargetARunEndsQuietly) {
    PlumeoImageProcessor bare;
    bare.process(photo(64, 48));
    EXPECT_TRUE(
        waitUntil([&] { return log.lines().contains(QStringLiteral("ImageProcessingThreadComplete")); }));
    EXPECT_TRUE(recorder.published.empty());
}

TEST_F(ImageProcessor, AnUnreadablePictureCompletesAsAFailureWithNoPixels) {
    const QByteArray jpeg = jpegOf(gradientPicture(200, 100));
    run(Image::fromData(jpeg.left(jpeg.size() / 2)).valueOr(Image()));
    EXPECT_TRUE(result.isNull());
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(processor.data(), nullptr);
    EXPECT_EQ(recorder.published, std::vector<float>{0.1f});
}

// The random numbers come in a fixed order: the Screen coin, the two vignette draws (only when the
// vignette is drawn), then the effect choice.
TEST_F(ImageProcessor, DrawsItsRandomNumbersInTheDocumentedOrder) {
    const QStringList defaults{"greeny", "vsepia", "vyellow", "lsat", "hsat"};
    for (bool vignette : {true, false}) {
        set("vignetting_preference", vignette);
        for (unsigned seed : {3u, 17u, 123456u}) {
            log.clear();
            run(photo(120, 90), seed);
            Random r(seed);
            const bool screen = r.next() % 100 <= 49;
            float alpha = 0;
            if (vignette) {
                const int a = r.next(), b = r.next();
                alpha = float(double(a % 40 + b % 40 + 20) / 90.0);
            }
            const auto& info = processor.lastRun();
            EXPECT_EQ(info.screen, screen);
            EXPECT_EQ(info.vignetteAlpha, alpha);
            EXPECT_EQ(info.vignette, vignette ? QStringLiteral("shadowmask2h") : QString());
            EXPECT_EQ(info.effect, defaults[r.next() % 5]) << "seed " << seed;
            EXPECT_EQ(log.lines().contains(QStringLiteral("DrawVignetting")), vignette);
            EXPECT_EQ(log.lines().contains(QStringLiteral("drawShadow")), vignette);
        }
    }
}

TEST_F(ImageProcessor, SquareModeCropsTheMiddleAndTakesTheSquareMask) {
    set("rect_mode_preference", true);
    for (const auto& e : PlumeoImageProcessor::catalogue()) set(e.key, false);  // colours untouched
    set("vignetting_preference", false);
    const QImage picture = gradientPicture(160, 100);
    run(imageFromQImage(picture));
    ASSERT_FALSE(result.isNull());
    EXPECT_EQ(QSize(result.width(), result.height()), QSize(100, 100));
    EXPECT_EQ(processor.lastRun().effect, QStringLiteral("none"));

    set("vignetting_preference", true);
    run(imageFromQImage(picture));
    EXPECT_EQ(processor.lastRun().vignette, QStringLiteral("shadowmaskrect"));
    set("rect_mode_preference", false);
    run(imageFromQImage(gradientPicture(100, 100)));
    EXPECT_EQ(processor.lastRun().vignette, QStringLiteral("shadowmask2"));
    EXPECT_TRUE(log.lines().contains(QStringLiteral("Vertical Vignetting")));
}

TEST_F(ImageProcessor, TheSameSeedAndSettingsGiveTheSamePixels) {
    const Image picture = photo(640, 480, 6);
    run(picture, 99);
    const QImage first = qimagePixels(result)->copy();
    run(picture, 99);
    EXPECT_EQ(*qimagePixels(result), first);
    EXPECT_EQ(QSize(result.width(), result.height()), QSize(480, 640));
}

// Cancelled from inside each progress message (while the worker waits for it): the last one is the
// step before the completion. No further message, no completion, no thread and no pixels are left,
// and the processor serves the next picture as usual.
TEST_F(ImageProcessor, ACancelledRunStopsAtItsNextStepAndLeavesNothingBehind) {
    run(photo(64, 48));  // the first run starts whatever threads Qt or a sanitizer keep for later
    const qsizetype threadsBefore = threadCount();
    for (size_t at = 0; at < kAllValues.size(); ++at) {
        SCOPED_TRACE(kAllValues[at]);
        struct Canceller : ImageProcessorDelegate {
            size_t at = 0;
            std::vector<float> published;
            std::weak_ptr<PixelBuffer> buffer;
            bool hadBuffer = false;
            void progressImageProcessor(ImageProcessorBase* p) override {
                published.push_back(p->progress());
                if (p->data()) buffer = p->data(), hadBuffer = true;
                if (published.size() == at + 1) p->cancel();
            }
        } canceller;
        canceller.at = at;
        processor.setDelegate(&canceller);
        completed = false;
        log.clear();
        processor.freeData();  // as before every picture
        result = Image();
        processor.process(photo(320, 240));
        ASSERT_TRUE(waitUntil([&] { return canceller.published.size() == at + 1; }));
        // cancel() has returned inside the message: the worker has ended.
        QCoreApplication::processEvents();
        EXPECT_EQ(canceller.published, std::vector<float>(kAllValues.begin(), kAllValues.begin() + at + 1));
        EXPECT_FALSE(completed);
        EXPECT_EQ(processor.data(), nullptr);
        EXPECT_EQ(canceller.hadBuffer, at >= 2);  // the buffer is there from 0.3 on
        EXPECT_TRUE(canceller.buffer.expired());
        EXPECT_TRUE(noThreadAbove(threadsBefore));
        EXPECT_TRUE(log.lines().contains(QStringLiteral("ImageProcessingThreadCancelled")));
        EXPECT_FALSE(log.lines().contains(QStringLiteral("ImageProcessingThreadComplete")));
    }
    processor.setDelegate(&recorder);
    recorder.published.clear();
    run(photo(64, 48));
    EXPECT_EQ(recorder.published, kAllValues);
    EXPECT_FALSE(result.isNull());
}

// The worker waits for the main thread, which is busy destroying the processor and serves no events:
// the destructor returns, and the hand-off left queued never reaches the delegate or the processor.
// The same from inside a progress message.
TEST_F(ImageProcessor, DestroyedMidRunItReturnsAndNeverCallsBack) {
    run(photo(64, 48));  // the first run starts whatever threads Qt or a sanitizer keep for later
    const qsizetype threadsBefore = threadCount();
    for (bool fromTheMessage : {false, true}) {
        SCOPED_TRACE(fromTheMessage);
        struct Destroyer : ImageProcessorDelegate {
            std::unique_ptr<PlumeoImageProcessor> processor;
            bool destroy = false;
            int messages = 0;
            void progressImageProcessor(ImageProcessorBase*) override {
                ++messages;
                if (destroy && messages == 3) processor.reset();
            }
        } d;
        d.destroy = fromTheMessage;
        d.processor = std::make_unique<PlumeoImageProcessor>();
        bool completedHere = false;
        d.processor->setDelegate(&d);
        d.processor->setCompleteSelector([&](const Result<Image>&) { completedHere = true; });
        d.processor->process(photo(320, 240));
        if (fromTheMessage) {
            ASSERT_TRUE(waitUntil([&] { return !d.processor; }));
            EXPECT_EQ(d.messages, 3);
        } else {
            // No events served here: once 0.1 is published the worker waits on us.
            while (d.processor->progress() < 0.1f) std::this_thread::yield();
            d.processor.reset();
            EXPECT_EQ(d.messages, 0);
        }
        const int seen = d.messages;
        QCoreApplication::processEvents();  // runs the hand-off left queued, if any
        EXPECT_EQ(d.messages, seen);
        EXPECT_FALSE(completedHere);
        EXPECT_TRUE(noThreadAbove(threadsBefore));
    }
}

// The settings are read once, when process() starts: changing them during the run changes the next run.
TEST_F(ImageProcessor, ARunKeepsTheSettingsItStartedWith) {
    set("rect_mode_preference", true);
    set("vignetting_preference", false);
    for (const auto& e : PlumeoImageProcessor::catalogue()) set(e.key, false);
    set("effect_hcbw_preference", true);
    completed = false;
    processor.setSeed(5);
    processor.process(imageFromQImage(gradientPicture(160, 100)));
    const ProcessingSettings taken = processor.settings();
    EXPECT_TRUE(taken.square);
    EXPECT_FALSE(taken.vignette);

    set("rect_mode_preference", false);
    set("vignetting_preference", true);
    set("effect_hcbw_preference", false);
    set("effect_greeny_preference", true);
    ASSERT_TRUE(waitUntil([&] { return completed; }));
    EXPECT_EQ(QSize(result.width(), result.height()), QSize(100, 100));
    EXPECT_EQ(processor.lastRun().vignette, QString());
    EXPECT_EQ(processor.lastRun().effect, QStringLiteral("hcbw"));
    EXPECT_EQ(processor.settings(), taken);

    run(imageFromQImage(gradientPicture(160, 100)));
    EXPECT_EQ(QSize(result.width(), result.height()), QSize(160, 100));
    EXPECT_EQ(processor.lastRun().vignette, QStringLiteral("shadowmask2h"));
    EXPECT_EQ(processor.lastRun().effect, QStringLiteral("greeny"));
}

// Whichever picture buffer of a run cannot be had (the decoded picture, its turn, the canvas, the
// half-pixel moves of the square crop and of its blends), the run fails with the reason and no
// picture: no step goes on without the pixels it needed.
TEST_F(ImageProcessor, ARunThatRunsOutOfMemoryFailsWithTheReason) {
    set("rect_mode_preference", true);    // 61 x 90 upright: a 61 x 61 crop 14.5 pixels down
    set("vignetting_preference", false);  // (the mask is stretched on another thread, in any order)
    const Image picture = photo(90, 61, 6);
    run(picture);
    ASSERT_FALSE(result.isNull());
    const QImage whole = qimagePixels(result)->copy();
    // The first buffer refused, then the second, and so on: past the last one the run is whole.
    int failures = 0;
    for (int n = 0; n < 20; ++n) {
        {
            FailedAllocation nth(n);
            run(picture);
        }
        if (!result.isNull()) break;
        ++failures;
        EXPECT_TRUE(error.contains(QStringLiteral("out of memory"))) << n << ": " << error.toStdString();
    }
    ASSERT_FALSE(result.isNull());
    EXPECT_EQ(*qimagePixels(result), whole);
    EXPECT_GE(failures, 5);
}

// The drawing steps fail when they have no memory: to move the picture half a pixel, or to stretch
// or move the vignette mask. A mask that could be read but not drawn is a failure, not a picture
// without a vignette. (On whole pixels the picture needs no buffer of its own, and the mask's
// stretched copy is only a short cut: without it the drawing stretches the mask itself.)
TEST_F(ImageProcessor, DrawingStepsWithoutMemoryFail) {
    set("rect_mode_preference", true);
    const Image picture = imageFromQImage(gradientPicture(9, 6));
    const Result<Image> mask = PlumeoImageProcessor::loadMask(QStringLiteral("shadowmaskrect"));
    ASSERT_TRUE(mask) << mask.error().toStdString();
    const struct {
        const char* name;
        bool shadow;  // drawShadow, else amplifyImage
        double x;
        int refused;  // the buffer that cannot be had, counted from 0
        bool drawn;
    } cases[] = {
        {"picture half a pixel off", false, -1.5, 0, false},
        {"picture on whole pixels", false, -1, 0, true},
        {"mask stretched half a pixel off", true, -1.5, 0, false},
        {"mask moved half a pixel", true, -1.5, 1, false},
        {"mask's stretched copy on whole pixels", true, -1, 0, true},
    };
    for (const auto& c : cases) {
        PlumeoImageProcessor steps;
        steps.prepareRunForTest(1);
        auto canvas = PixelBuffer::allocate(6, 6);
        BitmapContext context(canvas);
        const QRectF bounds(c.x, 0, 9, 6);
        Status drawn;
        {
            FailedAllocation nth(c.refused);
            drawn =
                c.shadow ? steps.drawShadow(context, bounds) : steps.amplifyImage(context, bounds, picture);
        }
        EXPECT_EQ(bool(drawn), c.drawn) << c.name;
        EXPECT_EQ(drawn.message().contains(QStringLiteral("out of memory")), !c.drawn)
            << c.name << ": " << drawn.message().toStdString();
        EXPECT_EQ(steps.lastRun().vignette.isEmpty(), !(c.shadow && c.drawn)) << c.name;
    }
}
