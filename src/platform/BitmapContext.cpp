#include "platform/BitmapContext.h"

#include "platform/ImageScaler.h"

#include <algorithm>
#include <cmath>

namespace {

// Coefficients this close to zero (from sin/cos of single-precision right angles) count as zero.
bool nearZero(double v, double scale) { return std::abs(v) <= 1e-6 * scale; }

// Within rounding noise of a whole number: a thousandth of a pixel, or for large coordinates a few
// steps of single precision (a 16384-pixel side scaled by a float ratio).
bool nearInteger(double v) { return std::abs(v - std::round(v)) < std::max(1e-3, 1e-6 * std::abs(v)); }

// On a whole or a half pixel: twice v, rounded; false when v is on neither.
bool onHalfPixelGrid(double v, long* twice) {
    if (nearInteger(v)) {
        *twice = 2 * std::lround(v);
        return true;
    }
    if (nearInteger(v - 0.5)) {
        *twice = 2 * std::lround(v - 0.5) + 1;
        return true;
    }
    return false;
}

// How a W × H picture lands on the device through `t` when it is only turned by quarter turns,
// mirrored and scaled onto a whole number of pixels, with its corner on a whole or half pixel on
// each axis: the device pixels it covers, whether it is half a pixel off on each axis, and its size
// in its own axes. Not on the grid (empty sizes) when it lands otherwise.
struct Landing {
    bool onGrid = false;
    bool straight = false;  // not transposed: device x follows source x
    QRect device;           // the pixels drawn: their centres lie inside the picture's rectangle
    bool halfX = false, halfY = false;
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
    long x2 = 0, y2 = 0;
    if (!onHalfPixelGrid(x0, &x2) || !onHalfPixelGrid(y0, &y2) || !nearInteger(x1 - x0) ||
        !nearInteger(y1 - y0))
        return {};
    const int w = int(std::lround(x1 - x0)), h = int(std::lround(y1 - y0));
    // A corner at k + ½: the first pixel whose centre is inside is k.
    const QRect device(int(std::floor(x2 / 2.0)), int(std::floor(y2 / 2.0)), w, h);
    return {true, straight, device, (x2 & 1) != 0, (y2 & 1) != 0, straight ? QSize(w, h) : QSize(h, w)};
}

// The part `part` (in `src`'s pixels) of `src` moved half a pixel right (halfX) and/or down
// (halfY): each pixel the mean of its own and the one before it on each such axis, rounded to
// nearest (halves up), in premultiplied RGBA. The first column or row has no pixel before it and
// takes its own. Null when the memory cannot be had.
Bitmap halfPixelShifted(const Bitmap& src, bool halfX, bool halfY, const QRect& part) {
    Bitmap out = Bitmap::uninitialized(part.width(), part.height());
    if (out.isNull()) return out;
    for (int j = 0; j < part.height(); ++j) {
        const int v = part.y() + j;
        const uint8_t* below = src.constScanLine(v);
        const uint8_t* above = src.constScanLine(halfY ? std::max(v - 1, 0) : v);
        uint8_t* d = out.scanLine(j);
        for (int i = 0; i < part.width(); ++i) {
            const size_t right = 4 * size_t(part.x() + i);
            const size_t left = halfX ? 4 * size_t(std::max(part.x() + i - 1, 0)) : right;
            // The four neighbours, each counted twice where only one axis is half off.
            for (size_t c = 0; c < 4; ++c)
                d[4 * i + c] = uint8_t(
                    (above[left + c] + above[right + c] + below[left + c] + below[right + c] + 2) >> 2);
        }
    }
    return out;
}

Status outOfMemory(QSize size) {
    return Status::error(
        QStringLiteral("out of memory for a %1x%2 picture").arg(size.width()).arg(size.height()));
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
    const Landing land = landing(total, W, H);
    if (!land.onGrid)
        return Status::error(QStringLiteral(
            "cannot draw a picture turned by other than quarter turns, or off the pixel grid"));
    if (land.device.isEmpty()) return Status::success();

    // Ask only for the pixels the picture covers on the device. A picture shrunk onto whole pixels
    // is asked for at exactly that size (a JPEG is then shrunk row by row as it is decoded); an
    // enlarged one at the size it covers, at most its own.
    const QSize shrunk = land.own;
    Result<Bitmap> pixels = Status::error(QStringLiteral("no pixels"));
    if (shrunk.width() <= W && shrunk.height() <= H) {
        pixels = picture.pixelsShrunkTo(shrunk.width(), shrunk.height());
    } else {
        pixels =
            picture.pixels(std::clamp(shrunk.width(), 1, int(W)), std::clamp(shrunk.height(), 1, int(H)));
    }
    if (!pixels) return pixels.status();
    const Bitmap& src = *pixels;
    const AffineTransform toDevice = AffineTransform::makeScale(W / src.width(), H / src.height()) * total;

    // Pixels made for this drawing may become the context's own; the picture's own may not.
    return drawLanded(src, toDevice, src.buffer() != picture.buffer());
}

// Turns by multiples of 90° and mirrors are done exactly on the pixels, the picture is scaled with
// area averaging (or enlarged linearly), moved by the half pixel if it has one, and blended at
// whole-pixel coordinates.
Status BitmapContext::drawLanded(const Bitmap& src, const AffineTransform& t, bool srcIsOwn) {
    const Landing land = landing(t, src.width(), src.height());
    if (!land.onGrid) return Status::error(QStringLiteral("cannot draw a picture off the pixel grid"));
    if (land.device.width() <= 0 || land.device.height() <= 0) return Status::success();
    const bool straight = land.straight;

    // Shrink first, in the source's own axes (fewer pixels to turn), then turn and mirror exactly.
    const int tw = land.own.width(), th = land.own.height();
    Bitmap oriented = src;
    if (tw != src.width() || th != src.height()) {
        oriented = ImageScaler::resize(src, tw, th);
        if (oriented.isNull()) return outOfMemory(land.own);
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
    if (oriented.isNull()) return outOfMemory(land.device.size());
    QPoint at = land.device.topLeft();
    if (land.halfX || land.halfY) {
        // Only the part that lands on the context is moved.
        const QRect visible = land.device & QRect(0, 0, width(), height());
        if (visible.isEmpty()) return Status::success();
        oriented = halfPixelShifted(oriented, land.halfX, land.halfY, visible.translated(-at));
        if (oriented.isNull()) return outOfMemory(visible.size());
        at = visible.topLeft();
    }
    const bool coversAll = at == QPoint(0, 0) && oriented.size() == QSize(width(), height());
    if (untouched_ && coversAll && mode_ == BlendMode::Normal && alpha_ >= 1.0f) {
        // Drawn over nothing, pixels made here for this drawing are the result: keep them instead
        // of copying them. (The picture's own pixels are copied: they are not ours to draw on.)
        if (srcIsOwn || oriented.buffer() != src.buffer()) {
            buffer_ = oriented.buffer();
            untouched_ = false;
            return Status::success();
        }
    }
    untouched_ = false;
    Blend::composite(Bitmap(buffer_), oriented, at, mode_, alpha_);
    return Status::success();
}
