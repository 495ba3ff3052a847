// BitmapContext: 2-D drawing into a PixelBuffer, with the conventions the processing code is written
// against: a current transform (CTM) changed by scale/translate/concat, a blend mode (Normal,
// Multiply, Screen, Overlay — the separable blend formulas) and a global alpha (values above 1 act
// as 1). drawImage(rect, picture) draws the picture's stored pixels stretched over `rect` in user
// space, with the picture's top row at the rectangle's maximum y, smoothly interpolated.
//
// Two kinds of context:
//  - over a caller's buffer: user space has its origin at the bottom left, y pointing up;
//  - imageContext(size): a context with its own zeroed buffer, origin at the top left, y pointing
//    down. A fractional size is rounded to whole pixels (at least 1) and the drawing is stretched to
//    fill them, so no half-covered edge row or column is left. A picture drawn in Normal mode over the
//    whole of a still untouched image context becomes its buffer, without a copy: ask buffer() or
//    makeImage() after drawing.
//
// Pictures are asked for only as many pixels as they cover on the device, so a large JPEG is decoded
// at a reduced DCT scale. Turns by multiples of 90°, mirrors and scaling that land on whole pixels take
// an exact path of our own (area averaging, linear enlarging, the blends of Blend); any other
// transform is drawn with smooth interpolation by TransformedDraw.
//
// Thread: one thread at a time per context. The context holds a reference to its buffer.
#pragma once

#include "platform/AffineTransform.h"
#include "platform/Blend.h"
#include "platform/Image.h"
#include "platform/PixelBuffer.h"
#include "platform/Status.h"

#include <QRectF>
#include <QSizeF>
#include <memory>

class BitmapContext {
public:
    explicit BitmapContext(std::shared_ptr<PixelBuffer> buffer);
    // A context of `size` (rounded, see above); isValid() is false when the buffer cannot be had.
    static BitmapContext imageContext(QSizeF size);
    // The pixel size of imageContext(size).
    static QSize imageContextSize(QSizeF size);

    bool isValid() const { return buffer_ != nullptr; }
    int width() const;
    int height() const;

    void setBlendMode(BlendMode mode) { mode_ = mode; }
    BlendMode blendMode() const { return mode_; }
    void setAlpha(float alpha) { alpha_ = alpha; }
    float alpha() const { return alpha_; }

    void scaleCTM(double sx, double sy) { ctm_ = ctm_.scaled(sx, sy); }
    void translateCTM(double tx, double ty) { ctm_ = ctm_.translated(tx, ty); }
    void concatCTM(const AffineTransform& t) { ctm_ = t * ctm_; }
    const AffineTransform& ctm() const { return ctm_; }

    // Draws nothing (and succeeds) for a null picture; fails when the picture's pixels cannot be
    // read, or a transformed drawing cannot be made (see TransformedDraw).
    Status drawImage(const QRectF& rect, const Image& picture);

    std::shared_ptr<PixelBuffer> buffer() const { return buffer_; }
    // A picture over the context's buffer, without a copy.
    Image makeImage() const { return Image::fromBuffer(buffer_); }

private:
    BitmapContext(std::shared_ptr<PixelBuffer> buffer, const AffineTransform& base);
    // srcIsOwn: `src` was made for this drawing (not the picture's own pixels), so it may be kept.
    bool drawAxisAligned(const Bitmap& src, const AffineTransform& toDevice, bool srcIsOwn);

    std::shared_ptr<PixelBuffer> buffer_;
    bool untouched_ = false;  // an image context's own zeroed buffer that nothing has been drawn into
    AffineTransform ctm_;
    BlendMode mode_ = BlendMode::Normal;
    float alpha_ = 1.0f;
};
