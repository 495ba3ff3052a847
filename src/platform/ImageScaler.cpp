#include "platform/ImageScaler.h"

#include "platform/CpuFeatures.h"

#include <immintrin.h>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace ImageScaler {
namespace {

constexpr int kShift = 14;  // weights in 1/16384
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
        t.offset[size_t(i)] = int(t.weight.size());
        std::vector<double> cover;
        int first;
        if (scale >= 1.0) {
            // Shrinking: the mean of the source interval [i·scale, (i+1)·scale).
            const double a = i * scale, b = (i + 1) * scale;
            first = int(std::floor(a));
            const int last = std::min(srcSize - 1, int(std::ceil(b)) - 1);
            for (int s = first; s <= last; ++s)
                cover.push_back((std::min(b, s + 1.0) - std::max(a, double(s))) / scale);
        } else {
            // Enlarging: linear interpolation between the two nearest source pixel centres.
            const double at = std::clamp((i + 0.5) * scale - 0.5, 0.0, double(srcSize - 1));
            first = std::min(int(std::floor(at)), std::max(0, srcSize - 2));
            const double f = at - first;
            cover.push_back(1.0 - f);
            if (srcSize > 1) cover.push_back(f);
        }
        t.first[size_t(i)] = first;
        t.count[size_t(i)] = int(cover.size());
        uint32_t sum = 0;
        for (double c : cover) {
            const auto w = uint16_t(std::lround(c * kOne));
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

namespace {

// One output row of the column pass: each pixel the weighted sum of a few neighbouring pixels.
void horizontalBaseline(const uint8_t* in, uint8_t* dst, int width, const Taps& tx) {
    for (int x = 0; x < width; ++x) {
        const uint16_t* w = &tx.weight[size_t(tx.offset[size_t(x)])];
        const uint8_t* p = in + size_t(tx.first[size_t(x)]) * 4;
        uint32_t sum[4] = {kOne / 2, kOne / 2, kOne / 2, kOne / 2};
        for (int k = 0; k < tx.count[size_t(x)]; ++k, p += 4)
            for (int c = 0; c < 4; ++c) sum[c] += p[c] * uint32_t(w[k]);
        for (int c = 0; c < 4; ++c) dst[4 * x + c] = uint8_t(sum[c] >> kShift);
    }
}

[[gnu::target("avx2")]] void horizontalAvx2(const uint8_t* in, uint8_t* dst, int width, const Taps& tx) {
    const __m128i half = _mm_set1_epi32(int(kOne / 2));
    for (int x = 0; x < width; ++x) {
        const uint16_t* w = &tx.weight[size_t(tx.offset[size_t(x)])];
        const uint8_t* p = in + size_t(tx.first[size_t(x)]) * 4;
        __m128i sum = half;
        for (int k = 0; k < tx.count[size_t(x)]; ++k, p += 4) {
            int32_t word;
            std::memcpy(&word, p, 4);
            const __m128i px = _mm_cvtepu8_epi32(_mm_cvtsi32_si128(word));
            sum = _mm_add_epi32(sum, _mm_mullo_epi32(px, _mm_set1_epi32(w[k])));
        }
        const __m128i v = _mm_srli_epi32(sum, kShift);
        const int32_t packed = _mm_cvtsi128_si32(_mm_packus_epi16(_mm_packus_epi32(v, v), v));
        std::memcpy(dst + 4 * x, &packed, 4);
    }
}

// The two passes, compiled once per instruction set below.
template <void (*horizontal)(const uint8_t*, uint8_t*, int, const Taps&)>
[[gnu::always_inline]] inline void resizePasses(const Bitmap& src, const Bitmap& out, const Taps& tx,
                                                const Taps& ty) {
    const int sw = src.width(), width = out.width(), height = out.height();
    // Per output row: first a weighted sum of whole source rows (vectorises well), then the columns
    // within that one row. Only one intermediate row is ever held.
    // kOne is 2^14 and pixels are 8 bits, so a sum of weights times pixels stays far inside 32 bits.
    const size_t n = size_t(sw) * 4;
    std::vector<uint32_t> acc(n);
    std::vector<uint8_t> row(n);
    for (int y = 0; y < height; ++y) {
        std::fill(acc.begin(), acc.end(), kOne / 2);
        const uint16_t* w = &ty.weight[size_t(ty.offset[size_t(y)])];
        for (int k = 0; k < ty.count[size_t(y)]; ++k) {
            const uint8_t* __restrict in = src.constScanLine(ty.first[size_t(y)] + k);
            uint32_t* __restrict sum = acc.data();
            const uint32_t wk = w[k];
            for (size_t i = 0; i < n; ++i) sum[i] += in[i] * wk;
        }
        uint8_t* __restrict dst = row.data();
        const uint32_t* __restrict sum = acc.data();
        for (size_t i = 0; i < n; ++i) dst[i] = uint8_t(sum[i] >> kShift);
        horizontal(row.data(), out.scanLine(y), width, tx);
    }
}

[[gnu::target("avx2")]] void resizeAvx2(const Bitmap& s, const Bitmap& o, const Taps& tx, const Taps& ty) {
    resizePasses<horizontalAvx2>(s, o, tx, ty);
}
void resizeBaseline(const Bitmap& s, const Bitmap& o, const Taps& tx, const Taps& ty) {
    resizePasses<horizontalBaseline>(s, o, tx, ty);
}

using Passes = void (*)(const Bitmap&, const Bitmap&, const Taps&, const Taps&);
Passes pickPasses() {
    return CpuFeatures::kernelLevel() >= CpuFeatures::Level::Avx2 ? resizeAvx2 : resizeBaseline;
}

// RowShrinker's steps: the row pass of resizePasses for one source row (sum += row × weight), the
// rounding of a finished row of sums, and the column pass; compiled for the baseline and for AVX2.
[[gnu::always_inline]] inline void accumulateBody(uint32_t* __restrict sum, const uint8_t* __restrict in,
                                                  size_t n, uint32_t weight) {
    for (size_t i = 0; i < n; ++i) sum[i] += in[i] * weight;
}
[[gnu::always_inline]] inline void roundBody(uint8_t* __restrict dst, const uint32_t* __restrict sum,
                                             size_t n) {
    for (size_t i = 0; i < n; ++i) dst[i] = uint8_t(sum[i] >> kShift);
}
void accumulateBaseline(uint32_t* sum, const uint8_t* in, size_t n, uint32_t w) {
    accumulateBody(sum, in, n, w);
}
[[gnu::target("avx2")]] void accumulateAvx2(uint32_t* sum, const uint8_t* in, size_t n, uint32_t w) {
    accumulateBody(sum, in, n, w);
}
void roundBaseline(uint8_t* dst, const uint32_t* sum, size_t n) { roundBody(dst, sum, n); }
[[gnu::target("avx2")]] void roundAvx2(uint8_t* dst, const uint32_t* sum, size_t n) {
    roundBody(dst, sum, n);
}

struct RowSteps {
    void (*accumulate)(uint32_t*, const uint8_t*, size_t, uint32_t);
    void (*round)(uint8_t*, const uint32_t*, size_t);
    void (*horizontal)(const uint8_t*, uint8_t*, int, const Taps&);
};
RowSteps pickRowSteps() {
    if (CpuFeatures::kernelLevel() >= CpuFeatures::Level::Avx2)
        return {accumulateAvx2, roundAvx2, horizontalAvx2};
    return {accumulateBaseline, roundBaseline, horizontalBaseline};
}

}  // namespace

// Output row y is made from source rows first[y] .. last[y]. When shrinking, consecutive outputs
// share at most their boundary row, so at most two are being summed at any time: each has its own
// row of sums, picked by y's parity. An output row is finished (rounded, then its columns
// averaged exactly as resizePasses does) as soon as its last source row has arrived.
struct RowShrinker::State {
    int srcWidth = 0, srcHeight = 0;
    Taps tx, ty;
    Bitmap out;
    std::vector<uint32_t> sums[2];
    std::vector<uint8_t> row;
    int nextSource = 0;  // index of the next source row
    int nextOutput = 0;  // first output row not finished
    RowSteps steps{};
};

RowShrinker::RowShrinker(int srcWidth, int srcHeight, int width, int height) {
    if (srcWidth <= 0 || srcHeight <= 0 || width <= 0 || height <= 0 || width > srcWidth ||
        height > srcHeight)
        return;
    auto d = std::make_unique<State>();
    d->srcWidth = srcWidth;
    d->srcHeight = srcHeight;
    d->out = Bitmap::uninitialized(width, height);
    if (d->out.isNull()) return;
    d->tx = taps(srcWidth, width);
    d->ty = taps(srcHeight, height);
    const size_t n = size_t(srcWidth) * 4;
    d->sums[0].resize(n);
    d->sums[1].resize(n);
    d->row.resize(n);
    static const RowSteps steps = pickRowSteps();
    d->steps = steps;
    d_ = std::move(d);
}

RowShrinker::~RowShrinker() = default;

bool RowShrinker::isValid() const { return d_ != nullptr; }

void RowShrinker::addRow(const uint8_t* in) {
    if (!d_ || d_->nextSource >= d_->srcHeight) return;
    State& d = *d_;
    const int s = d.nextSource++;
    const size_t n = size_t(d.srcWidth) * 4;
    const int height = d.out.height();
    for (int y = d.nextOutput; y < height && d.ty.first[size_t(y)] <= s; ++y) {
        const int first = d.ty.first[size_t(y)];
        const int last = first + d.ty.count[size_t(y)] - 1;
        if (s > last) continue;
        std::vector<uint32_t>& sum = d.sums[y & 1];
        if (s == first) std::fill(sum.begin(), sum.end(), kOne / 2);
        d.steps.accumulate(sum.data(), in, n, d.ty.weight[size_t(d.ty.offset[size_t(y)] + s - first)]);
        if (s == last) {
            d.steps.round(d.row.data(), sum.data(), n);
            d.steps.horizontal(d.row.data(), d.out.scanLine(y), d.out.width(), d.tx);
            d.nextOutput = y + 1;
        }
    }
}

Bitmap RowShrinker::result() const { return d_ ? d_->out : Bitmap(); }

Bitmap resize(const Bitmap& src, int width, int height) {
    if (src.isNull() || width <= 0 || height <= 0) return {};
    if (width == src.width() && height == src.height()) return src;
    Bitmap out = Bitmap::uninitialized(width, height);
    if (out.isNull()) return {};
    static const Passes passes = pickPasses();
    passes(src, out, taps(src.width(), width), taps(src.height(), height));
    return out;
}

Bitmap mirrored(const Bitmap& src, bool horizontally, bool vertically) {
    if (src.isNull()) return {};
    if (!horizontally && !vertically) return src;
    const int w = src.width(), h = src.height();
    Bitmap out = Bitmap::uninitialized(w, h);
    if (out.isNull()) return {};
    for (int y = 0; y < h; ++y) {
        const auto* in = reinterpret_cast<const uint32_t*>(src.constScanLine(vertically ? h - 1 - y : y));
        auto* dst = reinterpret_cast<uint32_t*>(out.scanLine(y));
        if (horizontally) {
            for (int x = 0; x < w; ++x) dst[x] = in[w - 1 - x];
        } else {
            std::memcpy(dst, in, out.bytesPerLine());
        }
    }
    return out;
}

Bitmap quarterTurned(const Bitmap& src, bool clockwise) {
    if (src.isNull()) return {};
    const int w = src.width(), h = src.height();
    Bitmap out = Bitmap::uninitialized(h, w);
    if (out.isNull()) return {};
    const auto* in = reinterpret_cast<const uint32_t*>(src.constBits());
    auto* dst = reinterpret_cast<uint32_t*>(out.bits());
    // Output rows are source columns. Blocks of 64 × 64 pixels keep both sides in the cache.
    constexpr int kBlock = 64;
    for (int by = 0; by < w; by += kBlock)
        for (int bx = 0; bx < h; bx += kBlock)
            for (int y = by; y < std::min(w, by + kBlock); ++y) {
                uint32_t* row = dst + size_t(y) * size_t(h);
                for (int x = bx; x < std::min(h, bx + kBlock); ++x)
                    row[x] = clockwise ? in[size_t(h - 1 - x) * size_t(w) + size_t(y)]
                                       : in[size_t(x) * size_t(w) + size_t(w - 1 - y)];
            }
    return out;
}

}  // namespace ImageScaler
