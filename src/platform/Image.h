// Image: a picture as Plumeo passes it around — a pixel image in its stored orientation plus the
// orientation that makes it upright. Either shared pixels (a PixelBuffer, never copied), or encoded
// bytes (a file or memory) whose header has been read and whose pixels are decoded on demand, for a
// JPEG at the smallest DCT scale that still covers the size asked for.
//
// Thread: an Image is an immutable value, cheap to copy, usable from any thread. The pixels of a
// buffer-backed Image are shared with whoever else holds the buffer (see PixelBuffer).
#pragma once

#include "platform/ImageOrientation.h"
#include "platform/PixelBuffer.h"

#include <QByteArray>
#include <QImage>
#include <QString>
#include <memory>

class Image {
public:
    // Pictures in formats other than JPEG are decoded whole; above this many pixels they are refused.
    static constexpr qint64 kMaxDecodedPixels = 64'000'000;

    Image() = default;  // the null picture

    static Image fromBuffer(std::shared_ptr<PixelBuffer> buffer,
                            ImageOrientation orientation = ImageOrientation::Up);
    // Copies `image` into a new buffer (converted to RGBA8888 premultiplied). Null when `image` is.
    static Image fromQImage(const QImage& image, ImageOrientation orientation = ImageOrientation::Up);
    // Reads the header of a picture file (JPEG through libjpeg-turbo, others through Qt; the format is
    // taken from the content, not the name). The pixels are read later, when asked for. On failure
    // returns a null Image and sets *error to a one-line reason.
    static Image fromFile(const QString& path, QString* error);
    static Image fromData(const QByteArray& bytes, QString* error);

    bool isNull() const { return !d_; }
    int width() const;  // of the stored pixel image
    int height() const;
    ImageOrientation orientation() const;
    // The shared buffer of a buffer-backed Image; null otherwise.
    std::shared_ptr<PixelBuffer> buffer() const;

    // The stored pixel image as RGBA8888 premultiplied, at least minWidth × minHeight where the
    // encoding allows a cheaper smaller decode (0 × 0: full size). A buffer-backed Image returns a view
    // of its buffer. On failure returns a null QImage and sets *error.
    QImage pixels(int minWidth = 0, int minHeight = 0, QString* error = nullptr) const;

    // JPEG of the stored pixels at quality 0.0 .. 1.0 (4:2:0); empty on failure with *error set.
    QByteArray jpegData(float quality, QString* error = nullptr) const;

private:
    static Image fromEncoded(const QString& path, const QByteArray& bytes, const QByteArray& head,
                             QString* error);
    struct Data;
    std::shared_ptr<const Data> d_;
};
