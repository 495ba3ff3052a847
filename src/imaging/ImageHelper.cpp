#include "imaging/ImageHelper.h"

#include "platform/BitmapContext.h"

namespace {
constexpr float kHalfPi = 1.5707964f;
constexpr float kPi = 3.1415927f;
constexpr float kThreeHalvesPi = 4.712389f;
}  // namespace

AffineTransform ImageHelper::orientationTransform(ImageOrientation o, float W, float H, bool* swap) {
    *swap = false;
    switch (o) {
        case ImageOrientation::Up:
            return AffineTransform::identity();
        case ImageOrientation::UpMirrored:
            return AffineTransform::makeTranslation(W, 0).scaled(-1, 1);
        case ImageOrientation::Down:
            return AffineTransform::makeTranslation(W, H).rotated(kPi);
        case ImageOrientation::DownMirrored:
            return AffineTransform::makeTranslation(0, H).scaled(1, -1);
        // The two mirrored quarter turns: each uses the other's transform, which together with the
        // quarter-turn context set-up below (see scaleAndRotateImage) stands them upright.
        case ImageOrientation::LeftMirrored:
            *swap = true;
            return AffineTransform::makeScale(-1, 1).rotated(kHalfPi);
        case ImageOrientation::Left:
            *swap = true;
            return AffineTransform::makeTranslation(0, W).rotated(kThreeHalvesPi);
        case ImageOrientation::RightMirrored:
            *swap = true;
            return AffineTransform::makeTranslation(H, W).scaled(-1, 1).rotated(kThreeHalvesPi);
        case ImageOrientation::Right:
            *swap = true;
            return AffineTransform::makeTranslation(H, 0).rotated(kHalfPi);
    }
    return AffineTransform::identity();
}

namespace {
// The upright picture's size before rounding (bw × bh), the scale from stored pixels, and the
// orientation transform with whether it swaps the sides.
struct Geometry {
    float bw, bh, scaleRatio;
    bool swap = false;
    AffineTransform transform;
};

Geometry geometryOf(const Image& picture, unsigned int maxResolution) {
    const float W = float(picture.width());
    const float H = float(picture.height());
    const ImageOrientation o = picture.orientation();
    const float L = float(maxResolution);

    float bw = W, bh = H;
    if (W > L || H > L) {
        const float ratio = W / H;
        if (ratio > 1) {
            bw = L;
            bh = L / ratio;
        } else {
            bh = L;
            bw = L * ratio;
        }
    }
    Geometry g{bw, bh, bw / W, false, {}};
    g.transform = ImageHelper::orientationTransform(o, W, H, &g.swap);
    if (g.swap) std::swap(g.bw, g.bh);
    return g;
}
}  // namespace

QSize ImageHelper::scaledSize(const Image& picture, unsigned int maxResolution) {
    if (picture.isNull()) return {};
    const Geometry g = geometryOf(picture, maxResolution);
    return BitmapContext::imageContextSize(QSizeF(g.bw, g.bh));
}

Result<Image> ImageHelper::scaleAndRotateImage(const Image& picture, unsigned int maxResolution) {
    if (picture.isNull()) return Status::error(QStringLiteral("no picture"));
    const float W = float(picture.width());
    const float H = float(picture.height());
    const auto [bw, bh, scaleRatio, swap, transform] = geometryOf(picture, maxResolution);

    BitmapContext context = BitmapContext::imageContext(QSizeF(bw, bh));
    if (!context.isValid())
        return Status::error(QStringLiteral("out of memory for a %1x%2 picture").arg(bw).arg(bh));
    // Every quarter turn, mirrored or not, is set up like Right and Left: the set-up for the others
    // would place a mirrored quarter turn off the canvas.
    if (swap) {
        context.scaleCTM(-scaleRatio, scaleRatio);
        context.translateCTM(-H, 0);
    } else {
        context.scaleCTM(scaleRatio, -scaleRatio);
        context.translateCTM(0, -H);
    }
    context.concatCTM(transform);
    if (Status drawn = context.drawImage(QRectF(0, 0, W, H), picture); !drawn) return drawn;
    return context.makeImage();
}
