#include "platform/PixelBuffer.h"

#include <cstdlib>
#include <limits>

std::shared_ptr<PixelBuffer> PixelBuffer::allocate(int width, int height, Fill fill) {
    if (width <= 0 || height <= 0) return nullptr;
    // Rows are addressed with int byte counts in places (and by Qt in a window); stay inside that.
    if (size_t(width) * 4 * size_t(height) > size_t(std::numeric_limits<int>::max())) return nullptr;
    const size_t bytes = size_t(width) * size_t(height) * 4;
    auto* data = static_cast<uint8_t*>(fill == Zeroed ? std::calloc(bytes, 1) : std::malloc(bytes));
    if (!data) return nullptr;
    return std::shared_ptr<PixelBuffer>(new PixelBuffer(data, width, height));
}

PixelBuffer::~PixelBuffer() { std::free(data_); }
