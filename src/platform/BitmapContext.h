// BitmapContext: 2-D drawing into a PixelBuffer, with the conventions the processing code is written
// against: a current transform (CTM) changed by scale/translate/concat, a blend mode (Normal,
// Multiply, Screen, Overlay — the separable blend formulas) and a global alpha (values above 1 act
// as 1). drawImage(rect, picture) draws the picture's stored pixels stretched over `rect` in user
// space, with the picture's top row at the rectangle's maximum y.
//
// Two kinds of context:
//  - over a caller's buffer: user space has its origin at the bottom left, y pointing up;
//  - imageContext(size): a context with its own zeroed buffer, origin at the top left, y pointing
//    down. A fractional size is rounded to whole pixels (at least 1) and the drawing is stretched to
//    fill them, so no half-covered edge row or column is left. A picture drawn in Normal mode over the
//    whole of a still untouched image context becomes its buffer, without a copy: ask buffer() or
//    makeImage() after drawing.
//
// What can be drawn: a picture turned by quarter turns, mirrored, and scaled to cover a whole number
// of device pixels on each axis, with its corner on a whole or a half pixel. That is every drawing
// Plumeo makes (an upright picture, a canvas, a square crop, a vignette mask); any other transform
// (another angle, a shear, a size or place off that grid) is refused with an error. All of it is
// exact, our own code: turns and mirrors move pixels, a picture is shrunk by area averaging and
// enlarged by linear interpolation (ImageScaler), then blended (Blend).
//
// A picture half a pixel off on an axis (a centred square crop of a picture whose sides differ by an
// odd number of pixels) is interpolated: each device pixel is the mean of the two picture pixels
// either side of its centre, of the four around it when both axes are half off, in premultiplied
// RGBA, rounded to nearest (halves up). The pixels drawn are those whose centre lies inside the
// picture's rectangle, its left and top edges included, so a picture w pixels wide still covers w
// pixels; the first column (row) has a picture pixel on one side only and takes that one. Like every
// drawing, it is clipped to the context.
//
// Pictures are asked for only as many pixels as they cover on the device, so a large JPEG is decoded
// at a reduced DCT scale (and shrunk row by row as it is decoded).
//
// Failures come back as a Status: a picture whose pixels cannot be read, memory that cannot be had
// for a step of the drawing, a transform that cannot be drawn. A failed drawing has changed nothing.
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

    // Draws nothing (and succeeds) for a null picture or an empty rectangle; fails (see above) with
    // nothing drawn.
    Status drawImage(const QRectF& rect, const Image& picture);

    std::shared_ptr<PixelBuffer> buffer() const { return buffer_; }
    // A picture over the context's buffer, without a copy.
    Image makeImage() const { return Image::fromBuffer(buffer_); }

private:
    BitmapContext(std::shared_ptr<PixelBuffer> buffer, const AffineTransform& base);
    // srcIsOwn: `src` was made for this drawing (not the picture's own pixels), so it may be kept.
    Status drawLanded(const Bitmap& src, const AffineTransform& toDevice, bool srcIsOwn);

    std::shared_ptr<PixelBuffer> buffer_;
    bool untouched_ = false;  // an image context's own zeroed buffer that nothing has been drawn into
    AffineTransform ctm_;
    BlendMode mode_ = BlendMode::Normal;
    float alpha_ = 1.0f;
};
