// PixelBuffer: one block of 8-bit RGBA pixels, alpha last and premultiplied, rows packed
// (4 × width bytes, each row straight after the previous one). Always held by std::shared_ptr:
// a processor, the pictures made over it and any QImage view of it each keep it alive.
//
// Thread: the bytes are not guarded; whoever writes them must hand the buffer over before others read.
#pragma once

#include <QImage>
#include <cstddef>
#include <cstdint>
#include <memory>

class PixelBuffer {
public:
    // A zero-filled buffer of width × height pixels, or null when a side is not positive, the size
    // overflows, or the memory cannot be had.
    static std::shared_ptr<PixelBuffer> allocate(int width, int height);
    // A buffer holding `image` converted to RGBA8888 premultiplied: its own pixels when it is already
    // in that format and nobody else shares them, otherwise a copy. Null on failure.
    static std::shared_ptr<PixelBuffer> fromQImage(const QImage& image);

    ~PixelBuffer();
    PixelBuffer(const PixelBuffer&) = delete;
    PixelBuffer& operator=(const PixelBuffer&) = delete;

    uint8_t* data() { return data_; }
    const uint8_t* data() const { return data_; }
    size_t size() const { return size_t(width_) * size_t(height_) * 4; }
    int width() const { return width_; }
    int height() const { return height_; }
    int bytesPerRow() const { return width_ * 4; }

    // A QImage (RGBA8888_Premultiplied) over these bytes, without a copy. The QImage and every copy
    // of it hold a reference to the buffer, so the bytes outlive whichever goes last.
    static QImage view(const std::shared_ptr<PixelBuffer>& buffer);

private:
    PixelBuffer(uint8_t* data, int width, int height) : data_(data), width_(width), height_(height) {}
    QImage image_;  // when the bytes are a QImage's own (then they are not ours to free)
    uint8_t* data_;
    int width_;
    int height_;
};
