/*
 * Wraps a picture as a shared, immutable Data: either a PixelBuffer or an opened JPEG or PNG
 * source whose header has been read. fromFile and fromData go through fromSource, which identifies
 * the format from the first bytes and fills Data through the matching codec's header. pixels and
 * pixelsShrunkTo dispatch on the kind and compare decoded sizes with the header sizes, to catch
 * files that changed after opening. jpegData decodes at full size and re-encodes.
 */
#include "platform/Image.h"

#include "platform/ImageScaler.h"
#include "platform/JpegCodec.h"
#include "platform/PngCodec.h"

#include <cmath>

// kind selects which member is used: `buffer` for Buffer, `source` for Jpeg and Png. width and
// height are fixed when the Image is made.
struct Image::Data {
    enum class Kind { Buffer, Jpeg, Png };
    Kind kind = Kind::Buffer;
    int width = 0;
    int height = 0;
    ImageOrientation orientation = ImageOrientation::Up;
    std::shared_ptr<PixelBuffer> buffer;  // Buffer
    PictureSource source;                 // Jpeg, Png: where the bytes are
};

// A null buffer gives the null Image. The size is read from the buffer once, here.
Image Image::fromBuffer(std::shared_ptr<PixelBuffer> buffer, ImageOrientation orientation) {
    if (!buffer) return {};
    auto d = std::make_shared<Data>();
    d->width = buffer->width();
    d->height = buffer->height();
    d->orientation = orientation;
    d->buffer = std::move(buffer);
    Image image;
    image.d_ = std::move(d);
    return image;
}

namespace {
// A codec's header (JpegCodec::Header or PngCodec::Header: the same fields) into an Image's data.
template <class Header, class Data>
Status take(const Result<Header>& header, typename Data::Kind kind, Data& d) {
    if (!header) return header.status();
    d.kind = kind;
    d.width = header->width;
    d.height = header->height;
    d.orientation = orientationFromExif(header->exifOrientation);
    return Status::success();
}
}  // namespace

Result<Image> Image::fromSource(PictureSource source) {
    // The first 16 bytes are enough for both signature tests. A source that yields nothing is
    // reported as empty.
    const QByteArray head = source.head(16);
    if (head.isEmpty()) return Status::error(QStringLiteral("empty file"));
    auto d = std::make_shared<Data>();
    // The status starts as an error, so a signature matching neither codec returns this message.
    Status read = Status::error(QStringLiteral("not a JPEG or PNG picture"));
    if (JpegCodec::isJpeg(head)) {
        read = take(JpegCodec::readHeader(source), Data::Kind::Jpeg, *d);
    } else if (PngCodec::isPng(head)) {
        read = take(PngCodec::readHeader(source), Data::Kind::Png, *d);
    }
    if (!read) return read;
    // A header that parses but states zero or negative dimensions is refused here.
    if (d->width <= 0 || d->height <= 0) return Status::error(QStringLiteral("picture has no pixels"));
    d->source = std::move(source);
    Image image;
    image.d_ = std::move(d);
    return image;
}

Result<Image> Image::fromFile(const QString& path) {
    Result<PictureSource> source = PictureSource::open(path);
    if (!source) return source.status();
    return fromSource(std::move(source).value());
}

Result<Image> Image::fromData(const QByteArray& bytes) { return fromSource(PictureSource::fromBytes(bytes)); }

int Image::width() const { return d_ ? d_->width : 0; }
int Image::height() const { return d_ ? d_->height : 0; }
ImageOrientation Image::orientation() const { return d_ ? d_->orientation : ImageOrientation::Up; }
std::shared_ptr<PixelBuffer> Image::buffer() const { return d_ ? d_->buffer : nullptr; }

Result<Bitmap> Image::pixels(int minWidth, int minHeight) const {
    if (!d_) return Status::error(QStringLiteral("no picture"));
    // If either minimum is not positive, both become 0, meaning full size. For example,
    // pixels(100, 0) decodes the whole picture.
    if (minWidth <= 0 || minHeight <= 0) minWidth = minHeight = 0;
    Result<Bitmap> image = Status::error(QStringLiteral("no pixels"));
    switch (d_->kind) {
        case Data::Kind::Buffer:
            // A buffer-backed Image ignores the minimum size and returns its buffer as is.
            return Bitmap(d_->buffer);
        case Data::Kind::Jpeg:
            image = JpegCodec::decode(d_->source, minWidth, minHeight);
            break;
        case Data::Kind::Png:
            image = PngCodec::decode(d_->source, minWidth, minHeight);
            break;
    }
    if (!image) return image;
    // The file was checked when it was opened, but its bytes may have changed since.
    const QSize size = image->size();
    // A decoded size above the header's, or any full-size decode that does not match it exactly,
    // means the bytes changed. For example, a header of 800x600 followed by a 1024x768 decode is
    // refused.
    if (size.width() > d_->width || size.height() > d_->height ||
        (minWidth == 0 && size != QSize(d_->width, d_->height)))
        return Status::error(QStringLiteral("picture changed while it was read"));
    return image;
}

Result<Bitmap> Image::pixelsShrunkTo(int width, int height) const {
    if (!d_) return Status::error(QStringLiteral("no picture"));
    // For example, 800x600 may shrink to 400x300 or stay 800x600. A width of 0 or 900 is refused.
    if (width <= 0 || height <= 0 || width > d_->width || height > d_->height)
        return Status::error(QStringLiteral("cannot shrink a %1x%2 picture to %3x%4")
                                 .arg(d_->width)
                                 .arg(d_->height)
                                 .arg(width)
                                 .arg(height));
    Result<Bitmap> image = Status::error(QStringLiteral("no pixels"));
    switch (d_->kind) {
        case Data::Kind::Buffer: {
            // A null result from the scaler is reported as out of memory.
            Bitmap shrunk = ImageScaler::resize(Bitmap(d_->buffer), width, height);
            if (shrunk.isNull()) return Status::error(QStringLiteral("out of memory"));
            return shrunk;
        }
        case Data::Kind::Jpeg:
            image = JpegCodec::decodeShrunk(d_->source, width, height);
            break;
        case Data::Kind::Png:
            image = PngCodec::decode(d_->source, width, height);
            break;
    }
    // Any decode that does not come out at exactly width x height is treated as a file that
    // changed.
    if (image && image->size() != QSize(width, height))
        return Status::error(QStringLiteral("picture changed while it was read"));
    return image;
}

Result<QByteArray> Image::jpegData(float quality) const {
    Result<Bitmap> image = pixels(0, 0);
    if (!image) return image.status();
    // The quality is clamped before scaling to 0..100. For example, 0.9 gives 90, 2.0 gives 100
    // and -1.0 gives 0.
    const int q = int(std::lround(qBound(0.0f, quality, 1.0f) * 100.0f));
    return JpegCodec::encode(*image, q, {});
}
