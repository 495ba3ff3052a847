// Image: a picture as Plumeo passes it around — a pixel image in its stored orientation plus the
// orientation that makes it upright. Either shared pixels (a PixelBuffer, never copied), or an
// encoded picture (a file or bytes in memory) whose header has been read and whose pixels are
// decoded on demand: a JPEG at the smallest DCT scale that still covers the size asked for, a PNG
// shrunk row by row to the size asked for.
//
// Pictures from outside are JPEG or PNG, told apart by their content, never by their name; every
// other format is refused. Files are read only if they are regular files (see PictureSource).
//
// Thread: an Image is an immutable value, cheap to copy, usable from any thread. The pixels of a
// buffer-backed Image are shared with whoever else holds the buffer (see PixelBuffer).
#pragma once

#include "platform/Bitmap.h"
#include "platform/ImageOrientation.h"
#include "platform/PictureSource.h"
#include "platform/PixelBuffer.h"
#include "platform/Status.h"

#include <QByteArray>
#include <QString>
#include <memory>

class Image {
public:
    Image() = default;  // the null picture

    static Image fromBuffer(std::shared_ptr<PixelBuffer> buffer,
                            ImageOrientation orientation = ImageOrientation::Up);
    // Reads the header of a JPEG or PNG picture (and the EXIF orientation); the pixels are read
    // later, when asked for. The file stays open while the Image (or a copy) exists.
    static Result<Image> fromFile(const QString& path);
    static Result<Image> fromData(const QByteArray& bytes);

    bool isNull() const { return !d_; }
    int width() const;  // of the stored pixel image
    int height() const;
    ImageOrientation orientation() const;
    // The shared buffer of a buffer-backed Image; null otherwise.
    std::shared_ptr<PixelBuffer> buffer() const;

    // The stored pixel image. With minWidth × minHeight (both positive)
    // an encoded picture may come out smaller than its own size but never smaller than that: a JPEG
    // at a reduced DCT scale covering it, a PNG shrunk to exactly it (each side at most its own).
    // 0 × 0: full size. A buffer-backed Image returns a view of its buffer.
    Result<Bitmap> pixels(int minWidth = 0, int minHeight = 0) const;

    // The stored pixel image shrunk to exactly width × height (each at most its own size) by area
    // averaging: the pixels of ImageScaler::resize(pixels(width, height), width, height), bit for
    // bit. An encoded picture is shrunk row by row as it is decoded, never held whole.
    Result<Bitmap> pixelsShrunkTo(int width, int height) const;

    // JPEG of the stored pixels at quality 0.0 .. 1.0 (4:2:0).
    Result<QByteArray> jpegData(float quality) const;

private:
    struct Data;
    static Result<Image> fromSource(PictureSource source);
    std::shared_ptr<const Data> d_;
};
