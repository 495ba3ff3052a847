#include "platform/PixelBuffer.h"

#include "platform/ImageScaler.h"

#include <cstdlib>
#include <cstring>
#include <limits>

std::shared_ptr<PixelBuffer> PixelBuffer::allocate(int width, int height) {
    if (width <= 0 || height <= 0) return nullptr;
    // QImage addresses rows with int byte counts; stay inside that.
    if (size_t(width) * 4 * size_t(height) > size_t(std::numeric_limits<int>::max())) return nullptr;
    auto* bytes = static_cast<uint8_t*>(std::calloc(size_t(width) * size_t(height), 4));
    if (!bytes) return nullptr;
    return std::shared_ptr<PixelBuffer>(new PixelBuffer(bytes, width, height));
}

std::shared_ptr<PixelBuffer> PixelBuffer::fromQImage(const QImage& image) {
    if (image.isNull()) return nullptr;
    QImage src = ImageScaler::toRgbaPremultiplied(image);
    if (src.isNull()) return nullptr;
    if (src.bytesPerLine() == qsizetype(src.width()) * 4) {
        // Take the picture's own bytes (bits() copies them first only if someone else shares them).
        uint8_t* bytes = src.bits();
        if (!bytes) return nullptr;
        auto buffer = std::shared_ptr<PixelBuffer>(new PixelBuffer(bytes, src.width(), src.height()));
        buffer->image_ = std::move(src);
        return buffer;
    }
    auto buffer = allocate(src.width(), src.height());
    if (!buffer) return nullptr;
    for (int y = 0; y < src.height(); ++y)
        std::memcpy(buffer->data() + size_t(y) * size_t(buffer->bytesPerRow()), src.constScanLine(y),
                    size_t(buffer->bytesPerRow()));
    return buffer;
}

PixelBuffer::~PixelBuffer() {
    if (image_.isNull()) std::free(data_);
}

QImage PixelBuffer::view(const std::shared_ptr<PixelBuffer>& buffer) {
    if (!buffer) return {};
    auto* keep = new std::shared_ptr<PixelBuffer>(buffer);
    return QImage(
        buffer->data(), buffer->width(), buffer->height(), buffer->bytesPerRow(),
        QImage::Format_RGBA8888_Premultiplied,
        [](void* info) { delete static_cast<std::shared_ptr<PixelBuffer>*>(info); }, keep);
}
