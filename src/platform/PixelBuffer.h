// PixelBuffer: one block of 8-bit RGBA pixels, alpha last and premultiplied, rows packed
// (4 × width bytes, each row straight after the previous one). Always held by std::shared_ptr:
// a processor, the pictures made over it and any view of it (Bitmap, a window's QImage) each keep it
// alive.
//
// Thread: the bytes are not guarded; whoever writes them must hand the buffer over before others read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

class PixelBuffer {
public:
    enum Fill { Zeroed, Uninitialized };
    // A buffer of width × height pixels, zero-filled or left for the caller to fill; null when a side
    // is not positive, the size overflows, or the memory cannot be had.
    static std::shared_ptr<PixelBuffer> allocate(int width, int height, Fill fill = Zeroed);

    // For tests of what happens when memory runs out: the allocation `after` allocations from now
    // (0: the next one) fails as if the memory could not be had, and only that one; negative: none.
    // Process-wide, any thread. Nothing but tests calls it.
    static void failAllocationForTest(int after);

    ~PixelBuffer();
    PixelBuffer(const PixelBuffer&) = delete;
    PixelBuffer& operator=(const PixelBuffer&) = delete;

    uint8_t* data() { return data_; }
    const uint8_t* data() const { return data_; }
    size_t size() const { return size_t(width_) * size_t(height_) * 4; }
    int width() const { return width_; }
    int height() const { return height_; }
    int bytesPerRow() const { return width_ * 4; }

private:
    PixelBuffer(uint8_t* data, int width, int height) : data_(data), width_(width), height_(height) {}
    uint8_t* data_;
    int width_;
    int height_;
};
