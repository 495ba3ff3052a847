#include "platform/PixelBuffer.h"

#include <atomic>
#include <cstdlib>
#include <limits>

namespace {
// Allocations to go before the one that fails (failAllocationForTest); negative: none fails.
std::atomic<int> g_allocationsBeforeFailure{-1};

bool allocationRefused() {
    int before = g_allocationsBeforeFailure.load(std::memory_order_relaxed);
    while (before >= 0) {
        if (g_allocationsBeforeFailure.compare_exchange_weak(before, before - 1, std::memory_order_relaxed))
            return before == 0;
    }
    return false;
}
}  // namespace

void PixelBuffer::failAllocationForTest(int after) {
    g_allocationsBeforeFailure.store(after < 0 ? -1 : after, std::memory_order_relaxed);
}

std::shared_ptr<PixelBuffer> PixelBuffer::allocate(int width, int height, Fill fill) {
    if (width <= 0 || height <= 0) return nullptr;
    if (allocationRefused()) return nullptr;
    // Rows are addressed with int byte counts in places (and by Qt in a window); stay inside that.
    if (size_t(width) * 4 * size_t(height) > size_t(std::numeric_limits<int>::max())) return nullptr;
    const size_t bytes = size_t(width) * size_t(height) * 4;
    auto* data = static_cast<uint8_t*>(fill == Zeroed ? std::calloc(bytes, 1) : std::malloc(bytes));
    if (!data) return nullptr;
    return std::shared_ptr<PixelBuffer>(new PixelBuffer(data, width, height));
}

PixelBuffer::~PixelBuffer() { std::free(data_); }
