#include "ImageScaler.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace ImageScaler {
namespace {

constexpr int kShift = 14;                 // weights in 1/16384
constexpr uint32_t kOne = 1u << kShift;

// For each output index, the source range it covers and the weight of each source index in it.
struct Taps {
    std::vector<int> first;        // first source index per output
    std::vector<int> count;        // number of source indices per output
    std::vector<uint16_t> weight;  // count[i] weights per output, summing to kOne
    std::vector<int> offset;       // where output i's weights start
};

Taps taps(int srcSize, int dstSize) {
    Taps t;
    t.first.resize(size_t(dstSize));
    t.count.resize(size_t(dstSize));
    t.offset.resize(size_t(dstSize));
    const double scale = double(srcSize) / dstSize;
    for (int i = 0; i < dstSize; ++i) {
        const double a = i * scale, b = (i + 1) * scale;
        const int first = int(std::floor(a));
        const int last = std::min(srcSize - 1, int(std::ceil(b)) - 1);
        t.first[size_t(i)] = first;
        t.count[size_t(i)] = last - first + 1;
        t.offset[size_t(i)] = int(t.weight.size());
        uint32_t sum = 0;
        for (int s = first; s <= last; ++s) {
            const double cover = std::min(b, s + 1.0) - std::max(a, double(s));
            const auto w = uint16_t(std::lround(cover / scale * kOne));
            t.weight.push_back(w);
            sum += w;
        }
        // Put the rounding remainder on the largest tap so the weights sum to exactly one.
        auto begin = t.weight.begin() + t.offset[size_t(i)];
        auto biggest = std::max_element(begin, t.weight.end());
        *biggest = uint16_t(int(*biggest) + int(kOne) - int(sum));
    }
    return t;
}

}  // namespace

QImage shrink(const QImage& src, int width, int height) {
    if (src.isNull() || width <= 0 || height <= 0 || width > src.width() || height > src.height()) return {};
    if (width == src.width() && height == src.height()) return src;
    const int sw = src.width();
    const Taps ty = taps(src.height(), height);
    const Taps tx = taps(sw, width);

    // Rows first: each output row is a weighted sum of whole source rows (vectorises well).
    QImage rows(sw, height, QImage::Format_RGBA8888_Premultiplied);
    QImage out(width, height, QImage::Format_RGBA8888_Premultiplied);
    if (rows.isNull() || out.isNull()) return {};
    const size_t n = size_t(sw) * 4;
    std::vector<uint32_t> acc(n);
    for (int y = 0; y < height; ++y) {
        std::fill(acc.begin(), acc.end(), kOne / 2);
        const uint16_t* w = &ty.weight[size_t(ty.offset[size_t(y)])];
        for (int k = 0; k < ty.count[size_t(y)]; ++k) {
            const uint8_t* in = src.constScanLine(ty.first[size_t(y)] + k);
            const uint32_t wk = w[k];
            for (size_t i = 0; i < n; ++i) acc[i] += in[i] * wk;
        }
        uint8_t* dst = rows.scanLine(y);
        for (size_t i = 0; i < n; ++i) dst[i] = uint8_t(acc[i] >> kShift);
    }
    // Then columns within each row.
    for (int y = 0; y < height; ++y) {
        const uint8_t* in = rows.constScanLine(y);
        uint8_t* dst = out.scanLine(y);
        for (int x = 0; x < width; ++x) {
            const uint16_t* w = &tx.weight[size_t(tx.offset[size_t(x)])];
            const uint8_t* p = in + size_t(tx.first[size_t(x)]) * 4;
            uint32_t r = kOne / 2, g = kOne / 2, b = kOne / 2, a = kOne / 2;
            for (int k = 0; k < tx.count[size_t(x)]; ++k, p += 4) {
                r += p[0] * uint32_t(w[k]);
                g += p[1] * uint32_t(w[k]);
                b += p[2] * uint32_t(w[k]);
                a += p[3] * uint32_t(w[k]);
            }
            dst[4 * x] = uint8_t(r >> kShift);
            dst[4 * x + 1] = uint8_t(g >> kShift);
            dst[4 * x + 2] = uint8_t(b >> kShift);
            dst[4 * x + 3] = uint8_t(a >> kShift);
        }
    }
    return out;
}

QImage toRgbaPremultiplied(const QImage& image) {
    const QImage::Format f = image.format();
    if (f == QImage::Format_RGBA8888_Premultiplied || image.isNull()) return image;
    if (f != QImage::Format_Grayscale8 && f != QImage::Format_RGB32 && f != QImage::Format_ARGB32_Premultiplied)
        return image.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    QImage out(image.size(), QImage::Format_RGBA8888_Premultiplied);
    if (out.isNull()) return out;
    for (int y = 0; y < image.height(); ++y) {
        uint8_t* dst = out.scanLine(y);
        if (f == QImage::Format_Grayscale8) {
            const uint8_t* in = image.constScanLine(y);
            for (int x = 0; x < image.width(); ++x)
                dst[4 * x] = dst[4 * x + 1] = dst[4 * x + 2] = in[x], dst[4 * x + 3] = 255;
        } else {
            // 0xAARRGGBB words; RGB32's alpha byte is 0xFF by definition.
            const auto* in = reinterpret_cast<const uint32_t*>(image.constScanLine(y));
            const bool opaque = f == QImage::Format_RGB32;
            for (int x = 0; x < image.width(); ++x) {
                const uint32_t p = in[x];
                dst[4 * x] = uint8_t(p >> 16), dst[4 * x + 1] = uint8_t(p >> 8), dst[4 * x + 2] = uint8_t(p);
                dst[4 * x + 3] = opaque ? 255 : uint8_t(p >> 24);
            }
        }
    }
    return out;
}

}  // namespace ImageScaler
