/*
 * Wraps a Bitmap's pixels in a QImage without copying, tying the pixel buffer's lifetime to the
 * QImage through its cleanup callback. The other way, a QImage is converted to premultiplied RGBA
 * and copied row by row into a new Bitmap.
 */
#include "platform/widgets/QImageBridge.h"

#include <cstring>

QImage toQImage(const Bitmap& bitmap) {
    if (bitmap.isNull()) return {};
    // A heap copy of the shared_ptr is the cleanup argument. Qt calls the lambda when the last
    // QImage sharing these pixels goes, which deletes it and drops that reference to the buffer.
    auto* keep = new std::shared_ptr<PixelBuffer>(bitmap.buffer());
    return QImage(
        bitmap.bits(), bitmap.width(), bitmap.height(), qsizetype(bitmap.bytesPerLine()),
        QImage::Format_RGBA8888_Premultiplied,
        [](void* info) { delete static_cast<std::shared_ptr<PixelBuffer>*>(info); }, keep);
}

Bitmap toBitmap(const QImage& image) {
    if (image.isNull()) return {};
    const QImage rgba = image.format() == QImage::Format_RGBA8888_Premultiplied
                            ? image
                            : image.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    Bitmap bitmap = Bitmap::uninitialized(rgba.width(), rgba.height());
    if (bitmap.isNull() || rgba.isNull()) return {};
    // Copied row by row because the two images may pad their rows differently.
    for (int y = 0; y < rgba.height(); ++y)
        std::memcpy(bitmap.scanLine(y), rgba.constScanLine(y), bitmap.bytesPerLine());
    return bitmap;
}

Image imageFromQImage(const QImage& image, ImageOrientation orientation) {
    return Image::fromBuffer(toBitmap(image).buffer(), orientation);
}
