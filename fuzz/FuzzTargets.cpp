#include "FuzzTargets.h"

#include "imaging/ImageHelper.h"
#include "platform/ExifMetadata.h"
#include "platform/Image.h"
#include "platform/PictureSource.h"
#include "platform/PngCodec.h"

#include <QByteArray>
#include <algorithm>

int fuzzImage(const uint8_t* data, size_t size) {
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    const Result<Image> image = Image::fromData(bytes);
    if (!image) return 0;
    (void)image->pixels(16, 16);
    (void)ImageHelper::scaleAndRotateImage(*image, 64);
    return 0;
}

int fuzzPng(const uint8_t* data, size_t size) {
    // The signature is given, so that every input reaches the chunks.
    QByteArray bytes("\x89PNG\r\n\x1a\n", 8);
    bytes.append(reinterpret_cast<const char*>(data), qsizetype(size));
    const PictureSource source = PictureSource::fromBytes(bytes);
    const Result<PngCodec::Header> header = PngCodec::readHeader(source);
    if (!header) return 0;
    // Shrunk (the row-by-row path, interlaced pictures gathered whole first) and, when small enough
    // to be quick, at full size.
    (void)PngCodec::decode(source, std::max(1, header->width / 3), std::max(1, header->height / 2));
    if (qint64(header->width) * header->height <= 1'000'000) (void)PngCodec::decode(source);
    return 0;
}

int fuzzExif(const uint8_t* data, size_t size) {
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    (void)ExifMetadata::orientation(bytes);
    (void)ExifMetadata::read(bytes);
    return 0;
}
