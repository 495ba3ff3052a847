#include "platform/BitmapContext.h"

#include "platform/ImageScaler.h"
#include "platform/TransformedDraw.h"

#include <algorithm>
#include <cmath>

namespace {

// Coefficients this close to zero (from sin/cos of single-precision right angles) count as zero.
bool nearZero(double v, double scale) { return std::abs(v) <= 1e-6 * scale; }

bool nearInteger(double v) { return std::abs(v - std::round(v)) < 1e-3; }

// How a W × H picture lands on the device through `t` when it is only turned by quarter turns,
// mirrored and scaled onto whole pixels: its device rectangle, and its size in its own axes. Empty
// sizes when it lands otherwise.
struct Landing {
    bool onWholePixels = false;
    bool straight = false;  // not transposed: device x follows source x
    QRect device;
    QSize own;
};
Landing landing(const AffineTransform& t, double W, double H) {
    const double scale = std::abs(t.a) + std::abs(t.b) + std::abs(t.c) + std::abs(t.d);
    const bool straight = nearZero(t.b, scale) && nearZero(t.c, scale);
    const bool transposed = nearZero(t.a, scale) && nearZero(t.d, scale);
    if (!straight && !transposed) return {};
    const QPointF p0 = t.map({0, 0});
    const QPointF p1 = t.map({W, H});
    const double x0 = std::min(p0.x(), p1.x()), x1 = std::max(p0.x(), p1.x());
    const double y0 = std::min(p0.y(), p1.y()), y1 = std::max(p0.y(), p1.y());
    if (!nearInteger(x0) || !nearInteger(x1) || !nearInteger(y0) || !nearInteger(y1)) return {};
    const int w = int(std::lround(x1 - x0)), h = int(std::lround(y1 - y0));
    const QRect device(int(std::lround(x0)), int(std::lround(y0)), w, h);
    return {true, straight, device, straight ? QSize(w, h) : QSize(h, w)};
}

}  // namespace

BitmapContext::BitmapContext(std::shared_ptr<PixelBuffer> buffer)
    : BitmapContext(buffer, AffineTransform{1, 0, 0, -1, 0, buffer ? double(buffer->height()) : 0.0}) {}

BitmapContext::BitmapContext(std::shared_ptr<PixelBuffer> buffer, const AffineTransform& base)
    : buffer_(std::move(buffer)), ctm_(base) {}

QSize BitmapContext::imageContextSize(QSizeF size) {
    return {std::max(1, int(std::lround(size.width()))), std::max(1, int(std::lround(size.height())))};
}

BitmapContext BitmapContext::imageContext(QSizeF size) {
    const QSize rounded = imageContextSize(size);
    const int w = rounded.width(), h = rounded.height();
    const bool sane =
        std::isfinite(size.width()) && std::isfinite(size.height()) && size.width() > 0 && size.height() > 0;
    auto buffer = sane ? PixelBuffer::allocate(w, h) : nullptr;
    BitmapContext context(
        buffer, sane ? AffineTransform::makeScale(w / size.width(), h / size.height()) : AffineTransform{});
    context.untouched_ = true;
    return context;
}

int BitmapContext::width() const { return buffer_ ? buffer_->width() : 0; }
int BitmapContext::height() const { return buffer_ ? buffer_->height() : 0; }

Status BitmapContext::drawImage(const QRectF& rect, const Image& picture) {
    if (!buffer_ || picture.isNull() || rect.isEmpty()) return Status::success();
    const double W = picture.width(), H = picture.height();
    // Stored pixel (px, py), rows from the top, to user space: the top row lands at rect's max y.
    const AffineTransform toUser{rect.width() / W,   0,        0,
                                 -rect.height() / H, rect.x(), rect.y() + rect.height()};
    const AffineTransform total = toUser * ctm_;

    // Ask only for the pixels the picture covers on the device. A picture shrunk onto whole pixels
    // is asked for at exactly that size (a JPEG is then shrunk row by row as it is decoded); else a
    // length that lands on whole pixels is taken as drawAxisAligned takes it, so that a picture
    // decoded to exactly that size is not resampled a second time.
    const QSize shrunk = landing(total, W, H).own;
    Result<Bitmap> pixels = Status::error(QStringLiteral("no pixels"));
    if (!shrunk.isEmpty() && shrunk.width() <= W && shrunk.height() <= H) {
        pixels = picture.pixelsShrunkTo(shrunk.width(), shrunk.height());
    } else {
        auto need = [](double length, double own) {
            const double pixels = nearInteger(length) ? std::round(length) : std::ceil(length - 1e-6);
            return int(std::clamp(pixels, 1.0, own));
        };
        pixels = picture.pixels(need(std::hypot(total.a, total.b) * W, W),
                                need(std::hypot(total.c, total.d) * H, H));
    }
    if (!pixels) return pixels.status();
    const Bitmap& src = *pixels;
    const AffineTransform toDevice = AffineTransform::makeScale(W / src.width(), H / src.height()) * total;

    // Pixels made for this drawing may become the context's own; the picture's own may not.
    if (drawAxisAligned(src, toDevice, src.buffer() != picture.buffer())) return Status::success();
    untouched_ = false;
    return TransformedDraw::draw(Bitmap(buffer_), src, toDevice, mode_, alpha_);
}

// Turns by multiples of 90° and mirrors are done exactly on the pixels, then the picture is scaled
// with area averaging and placed at whole-pixel coordinates. Returns false when
// the transform is not of that kind or does not land on whole pixels.
bool BitmapContext::drawAxisAligned(const Bitmap& src, const AffineTransform& t, bool srcIsOwn) {
    const Landing land = landing(t, src.width(), src.height());
    if (!land.onWholePixels) return false;
    if (land.device.width() <= 0 || land.device.height() <= 0) return true;
    const bool straight = land.straight;

    // Shrink first, in the source's own axes (fewer pixels to turn), then turn and mirror exactly.
    const int tw = land.own.width(), th = land.own.height();
    Bitmap oriented = src;
    if (tw != src.width() || th != src.height()) {
        oriented = ImageScaler::resize(src, tw, th);
        if (oriented.isNull()) return true;
    }
    if (straight) {
        oriented = ImageScaler::mirrored(oriented, t.a < 0, t.d < 0);
    } else {
        // Device x follows source y and device y follows source x: a quarter turn, mirrored where
        // the signs say so.
        const bool flipX = t.c < 0, flipY = t.b < 0;
        if (flipX != flipY) {
            oriented = ImageScaler::quarterTurned(oriented, flipX);
        } else {
            oriented = ImageScaler::mirrored(ImageScaler::quarterTurned(oriented, true), !flipX, flipY);
        }
    }
    if (oriented.isNull()) return true;
    const QPoint at = land.device.topLeft();
    const bool coversAll = at == QPoint(0, 0) && oriented.size() == QSize(width(), height());
    if (untouched_ && coversAll && mode_ == BlendMode::Normal && alpha_ >= 1.0f) {
        // Drawn over nothing, pixels made here for this drawing are the result: keep them instead
        // of copying them. (The picture's own pixels are copied: they are not ours to draw on.)
        if (srcIsOwn || oriented.buffer() != src.buffer()) {
            buffer_ = oriented.buffer();
            untouched_ = false;
            return true;
        }
    }
    untouched_ = false;
    Blend::composite(Bitmap(buffer_), oriented, at, mode_, alpha_);
    return true;
}
