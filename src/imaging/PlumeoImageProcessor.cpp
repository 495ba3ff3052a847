#include "imaging/PlumeoImageProcessor.h"

#include "imaging/ImageHelper.h"
#include "platform/Bundle.h"
#include "platform/Concurrency.h"
#include "platform/ImageScaler.h"
#include "platform/Log.h"
#include "platform/UserDefaults.h"
#include "platform/Worker.h"

#include <cmath>
#include <map>
#include <mutex>
#include <tuple>

namespace {
// The masks are small and never change: each is decoded once per process and then shared by every
// run (a null Image, with the reason, when it cannot be read). The stretched copies are kept for the
// last few picture sizes, so a batch of photos from one camera stretches each mask once.
constexpr size_t kSizedMasksKept = 4;

struct MaskCache {
    std::mutex mutex;
    std::map<QString, Result<Image>> masks;
    std::mutex sizedMutex;  // taken before `mutex` when both are held
    std::map<std::tuple<QString, int, int>, Image> sized;
};
MaskCache& maskCache() {
    static MaskCache cache;
    return cache;
}
}  // namespace

Result<Image> PlumeoImageProcessor::loadMask(const QString& name) {
    MaskCache& cache = maskCache();
    std::lock_guard lock(cache.mutex);
    auto it = cache.masks.find(name);
    if (it == cache.masks.end()) {
        const Result<Image> file = Image::fromFile(Bundle::pathForResource(name, QStringLiteral("png")));
        const Result<Bitmap> pixels = file ? file->pixels() : Result<Bitmap>(file.status());
        Result<Image> mask = pixels ? Result<Image>(Image::fromBuffer(pixels->buffer())) : pixels.status();
        it = cache.masks.emplace(name, std::move(mask)).first;
    }
    return it->second;
}

Result<Image> PlumeoImageProcessor::maskAtSize(const QString& name, QSize size) {
    MaskCache& cache = maskCache();
    std::lock_guard lock(cache.sizedMutex);
    const auto key = std::make_tuple(name, size.width(), size.height());
    if (auto it = cache.sized.find(key); it != cache.sized.end()) return it->second;
    const Result<Image> mask = loadMask(name);
    if (!mask) return mask;
    const Bitmap stretched = ImageScaler::resize(Bitmap(mask->buffer()), size.width(), size.height());
    if (stretched.isNull())
        return Status::error(
            QStringLiteral("out of memory for a %1x%2 mask").arg(size.width()).arg(size.height()));
    if (cache.sized.size() >= kSizedMasksKept) cache.sized.clear();
    return cache.sized.emplace(key, Image::fromBuffer(stretched.buffer())).first->second;
}

QString PlumeoImageProcessor::maskName(bool square, QSizeF size) {
    if (square) return QStringLiteral("shadowmaskrect");
    return size.width() > size.height() ? QStringLiteral("shadowmask2h") : QStringLiteral("shadowmask2");
}

void PlumeoImageProcessor::readSettings() {
    settings_ = ProcessingSettings::fromDefaults(UserDefaults::standard());
}

// Each _setProgress may find the run cancelled: then the run stops there, and its result (if any) is
// dropped by the base.
Result<Image> PlumeoImageProcessor::processImage() {
    run_ = RunInfo();
    run_.seed = seedRandom();
    // The vignette mask is stretched to the picture's size on a helper Worker while the picture is
    // decoded (see drawShadow, which finds it made); the helper's destructor waits for it whichever
    // way the run ends.
    Worker maskHelper("plumeo-mask");
    if (settings_.vignette && Concurrency::helpersAllowed()) {
        const QSize size = ImageHelper::scaledSize(originalImage_, unsigned(maxSize()));
        const QString name = maskName(settings_.square, size);
        // Without a thread to spare, drawShadow makes the mask itself.
        (void)maskHelper.post([name, size](const Worker::Context&) { (void)maskAtSize(name, size); });
    }
    if (!_setProgress(0.1f)) return Image();

    const Result<Image> scaled = ImageHelper::scaleAndRotateImage(originalImage_, unsigned(maxSize()));
    originalImage_ = Image();
    if (!scaled) return scaled.status();
    const Image& P = *scaled;
    if (!_setProgress(0.2f)) return Image();

    const float W = float(P.width()), H = float(P.height());
    float cw = W, ch = H;
    if (settings_.square) cw = ch = W > H ? H : W;
    const float x = (W - cw) * -0.5f, y = (H - ch) * -0.5f;
    const QRectF bounds(x, y, W, H);

    // Sizes are whole pixels here; the byte count is kept in integers (a float would lose it above
    // 16 M bytes, i.e. for limits beyond about 2000 px).
    data_ = PixelBuffer::allocate(int(cw), int(ch));
    if (!data_)
        return Status::error(QStringLiteral("out of memory for a %1x%2 picture").arg(int(cw)).arg(int(ch)));
    BitmapContext context(data_);
    if (!_setProgress(0.3f)) return Image();

    if (Status drawn = context.drawImage(bounds, P); !drawn) return drawn;
    if (!_setProgress(0.4f)) return Image();

    if (Status drawn = amplifyImage(context, bounds, P); !drawn) return drawn;
    if (!_setProgress(0.5f)) return Image();

    if (settings_.vignette) {
        maskHelper.waitForIdle();
        plumeoLog(QStringLiteral("DrawVignetting"));
        if (Status drawn = drawShadow(context, bounds); !drawn) return drawn;
    }
    if (!_setProgress(0.6f)) return Image();

    setColorMatrix();
    ColorMatrix::apply(data_->data(), int32_t(data_->size()), m_);
    run_.matrix = m_;
    if (!_setProgress(0.9f)) return Image();

    Image result = Image::fromBuffer(data_);
    if (!_setProgress(1.0f)) return Image();
    return result;
}

Status PlumeoImageProcessor::amplifyImage(BitmapContext& context, const QRectF& bounds, const Image& image) {
    context.setBlendMode(BlendMode::Overlay);
    // `image` is the scaled picture, in memory, and it has just been drawn the same way; still, a
    // picture half a pixel off takes memory to draw, which may be lacking.
    Status drawn = context.drawImage(bounds, image);
    run_.screen = rand() % 100 <= 49;
    if (drawn && run_.screen) {
        context.setBlendMode(BlendMode::Screen);
        drawn = context.drawImage(bounds, image);
    }
    return drawn;
}

Status PlumeoImageProcessor::drawShadow(BitmapContext& context, const QRectF& bounds) {
    plumeoLog(QStringLiteral("drawShadow"));
    const QString name = maskName(settings_.square, bounds.size());
    if (!settings_.square)
        plumeoLog(bounds.width() > bounds.height() ? QStringLiteral("Horizontal Vignetting")
                                                   : QStringLiteral("Vertical Vignetting"));
    // Over whole pixels the mask is drawn from its copy stretched to the picture's size (the same
    // pixels as stretching it in the drawing); otherwise it is drawn as it is.
    const bool wholePixels = bounds.x() == std::floor(bounds.x()) && bounds.y() == std::floor(bounds.y()) &&
                             bounds.width() == std::floor(bounds.width()) &&
                             bounds.height() == std::floor(bounds.height());
    Result<Image> mask = wholePixels ? maskAtSize(name, bounds.size().toSize()) : Result<Image>(Image());
    // Without the stretched copy (or no memory for it) the mask is drawn as it is: the drawing
    // stretches it the same way, and fails if it has no memory for that.
    if (!mask || mask->isNull()) mask = loadMask(name);
    const int a = rand();
    const int b = rand();
    const float alpha = float(double(a % 40 + b % 40 + 20) / 90.0);
    context.setBlendMode(BlendMode::Multiply);
    context.setAlpha(alpha);
    // A mask that cannot be read draws nothing: the picture is finished without a vignette. A mask
    // that cannot be drawn (no memory for it) fails the run.
    Status drawn;
    if (!mask) {
        plumeoLog(QStringLiteral("Vignette mask %1 unavailable: %2").arg(name, mask.error()));
    } else {
        drawn = context.drawImage(bounds, *mask);
        if (drawn) {
            run_.vignette = name;
            run_.vignetteAlpha = alpha;
        }
    }
    context.setBlendMode(BlendMode::Normal);
    context.setAlpha(1.0f);
    return drawn.prefixed(QStringLiteral("cannot draw the vignette: "));
}
