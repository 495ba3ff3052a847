#include "FuzzTargets.h"

#include "imaging/ImageHelper.h"
#include "platform/ExifMetadata.h"
#include "platform/Image.h"

#include <QByteArray>

int fuzzImage(const uint8_t* data, size_t size) {
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    QString error;
    const Image image = Image::fromData(bytes, &error);
    if (image.isNull()) return 0;
    (void)image.pixels(16, 16, &error);
    (void)ImageHelper::scaleAndRotateImage(image, 64, &error);
    return 0;
}

int fuzzExif(const uint8_t* data, size_t size) {
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    (void)ExifMetadata::orientation(bytes);
    (void)ExifMetadata::read(bytes);
    return 0;
}
