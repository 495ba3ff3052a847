// Bitmap: the pixels the pipeline works on — RGBA8888, alpha last and premultiplied, rows packed —
// held in a shared PixelBuffer. Copying a Bitmap shares the pixels; nothing is copied on write. The
// code that makes a Bitmap fills it before handing it on, and from then on it is read only, except
// by an owner that says so (a drawing context over its own buffer).
//
// Thread: a value; the pixels follow PixelBuffer's rule (hand over before others read).
#pragma once

#include "platform/PixelBuffer.h"

#include <QSize>
#include <cstddef>
#include <cstdint>
#include <memory>

class Bitmap {
public:
    Bitmap() = default;  // the null bitmap
    explicit Bitmap(std::shared_ptr<PixelBuffer> buffer) : buffer_(std::move(buffer)) {}
    // width × height pixels whose bytes are left for the caller to fill; null when a side is not
    // positive or the memory cannot be had.
    static Bitmap uninitialized(int width, int height) {
        return Bitmap(PixelBuffer::allocate(width, height, PixelBuffer::Uninitialized));
    }

    bool isNull() const { return !buffer_; }
    int width() const { return buffer_ ? buffer_->width() : 0; }
    int height() const { return buffer_ ? buffer_->height() : 0; }
    QSize size() const { return {width(), height()}; }
    size_t bytesPerLine() const { return size_t(width()) * 4; }

    uint8_t* bits() const { return buffer_ ? buffer_->data() : nullptr; }
    const uint8_t* constBits() const { return bits(); }
    uint8_t* scanLine(int y) const { return bits() + size_t(y) * bytesPerLine(); }
    const uint8_t* constScanLine(int y) const { return scanLine(y); }

    const std::shared_ptr<PixelBuffer>& buffer() const { return buffer_; }

private:
    std::shared_ptr<PixelBuffer> buffer_;
};
