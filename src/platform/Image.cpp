#include "platform/Image.h"

#include "platform/ImageScaler.h"
#include "platform/JpegCodec.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <cmath>

struct Image::Data {
    int width = 0;
    int height = 0;
    ImageOrientation orientation = ImageOrientation::Up;
    std::shared_ptr<PixelBuffer> buffer;  // buffer-backed
    bool jpeg = false;                    // encoded: JPEG through libjpeg, otherwise Qt
    JpegCodec::Source source;             // encoded: where the bytes are
};

namespace {

ImageOrientation orientationFromQt(QImageIOHandler::Transformations t) {
    switch (int(t)) {
        case QImageIOHandler::TransformationMirror:
            return ImageOrientation::UpMirrored;
        case QImageIOHandler::TransformationRotate180:
            return ImageOrientation::Down;
        case QImageIOHandler::TransformationFlip:
            return ImageOrientation::DownMirrored;
        case QImageIOHandler::TransformationFlipAndRotate90:
            return ImageOrientation::LeftMirrored;
        case QImageIOHandler::TransformationRotate90:
            return ImageOrientation::Right;
        case QImageIOHandler::TransformationMirrorAndRotate90:
            return ImageOrientation::RightMirrored;
        case QImageIOHandler::TransformationRotate270:
            return ImageOrientation::Left;
        default:
            return ImageOrientation::Up;
    }
}

void prepareReader(QImageReader& reader) {
    reader.setDecideFormatFromContent(true);
    reader.setAutoTransform(false);
    reader.setAllocationLimit(int(Image::kMaxDecodedPixels * 8 / (1024 * 1024)));
}

void fail(QString* error, const QString& reason) {
    if (error) *error = reason;
}

}  // namespace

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

Image Image::fromQImage(const QImage& qimage, ImageOrientation orientation) {
    return fromBuffer(PixelBuffer::fromQImage(qimage), orientation);
}

Image Image::fromEncoded(const QString& path, const QByteArray& bytes, const QByteArray& head,
                         QString* error) {
    JpegCodec::Source source{path, bytes};
    auto d = std::make_shared<Data>();
    if (head.isEmpty()) {
        fail(error, QStringLiteral("empty file"));
        return {};
    }
    if (JpegCodec::isJpeg(head)) {
        JpegCodec::Header header;
        if (!JpegCodec::readHeader(source, &header, error)) return {};
        d->jpeg = true;
        d->width = header.width;
        d->height = header.height;
        d->orientation = orientationFromExif(header.exifOrientation);
    } else {
        QBuffer buffer;
        QFile file;
        QImageReader reader;
        if (source.path.isEmpty()) {
            buffer.setData(source.bytes);
            reader.setDevice(&buffer);
        } else {
            file.setFileName(source.path);
            reader.setDevice(&file);
        }
        prepareReader(reader);
        const QSize size = reader.size();
        const QByteArray format = reader.format();
        if (!reader.canRead() || !size.isValid() || format == "jpeg" || format == "jpg") {
            fail(error, QStringLiteral("not a picture in a known format"));
            return {};
        }
        if (qint64(size.width()) * size.height() > Image::kMaxDecodedPixels) {
            fail(error,
                 QStringLiteral("picture too large (%1x%2 pixels)").arg(size.width()).arg(size.height()));
            return {};
        }
        d->width = size.width();
        d->height = size.height();
        d->orientation = orientationFromQt(reader.transformation());
    }
    if (d->width <= 0 || d->height <= 0) {
        fail(error, QStringLiteral("picture has no pixels"));
        return {};
    }
    d->source = std::move(source);
    Image image;
    image.d_ = std::move(d);
    return image;
}

Image Image::fromFile(const QString& path, QString* error) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        fail(error, file.errorString());
        return {};
    }
    const QByteArray head = file.read(16);
    file.close();
    return fromEncoded(path, {}, head, error);
}

Image Image::fromData(const QByteArray& bytes, QString* error) {
    return fromEncoded({}, bytes, bytes.left(16), error);
}

int Image::width() const { return d_ ? d_->width : 0; }
int Image::height() const { return d_ ? d_->height : 0; }
ImageOrientation Image::orientation() const { return d_ ? d_->orientation : ImageOrientation::Up; }
std::shared_ptr<PixelBuffer> Image::buffer() const { return d_ ? d_->buffer : nullptr; }

QImage Image::pixels(int minWidth, int minHeight, QString* error) const {
    if (!d_) {
        fail(error, QStringLiteral("no picture"));
        return {};
    }
    if (d_->buffer) return PixelBuffer::view(d_->buffer);
    if (d_->jpeg) return JpegCodec::decode(d_->source, minWidth, minHeight, error);

    QBuffer buffer;
    QFile file;
    QImageReader reader;
    if (d_->source.path.isEmpty()) {
        buffer.setData(d_->source.bytes);
        reader.setDevice(&buffer);
    } else {
        file.setFileName(d_->source.path);
        reader.setDevice(&file);
    }
    prepareReader(reader);
    QImage image;
    if (!reader.read(&image) || image.isNull()) {
        fail(error, reader.errorString());
        return {};
    }
    if (image.size() != QSize(d_->width, d_->height)) {
        fail(error, QStringLiteral("picture changed while it was read"));
        return {};
    }
    image = ImageScaler::toRgbaPremultiplied(image);
    if (image.isNull()) fail(error, QStringLiteral("out of memory"));
    return image;
}

QByteArray Image::jpegData(float quality, QString* error) const {
    const QImage image = pixels(0, 0, error);
    if (image.isNull()) return {};
    const int q = int(std::lround(qBound(0.0f, quality, 1.0f) * 100.0f));
    return JpegCodec::encode(image, q, {}, error);
}
