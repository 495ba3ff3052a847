#include "platform/Blend.h"

#include "platform/CpuFeatures.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace Blend {
namespace {

inline int div255(int x) { return (x + 128 + ((x + 128) >> 8)) >> 8; }  // round(x / 255) for 0..65025

// The blend of opaque colours s (source) and d (backdrop), 0..255.
template <BlendMode M>
inline int blendOpaque(int s, int d) {
    if constexpr (M == BlendMode::Normal) return s;
    if constexpr (M == BlendMode::Multiply) return div255(s * d);
    if constexpr (M == BlendMode::Screen) return s + d - div255(s * d);
    if constexpr (M == BlendMode::Overlay) {
        const int low = div255(2 * s * d), high = 255 - div255(2 * (255 - s) * (255 - d));
        return d < 128 ? low : high;  // both computed: a select, not a branch
    }
}

template <BlendMode M>
inline float blendFloat(float s, float d) {  // unpremultiplied colours in 0..1
    if constexpr (M == BlendMode::Normal) return s;
    if constexpr (M == BlendMode::Multiply) return s * d;
    if constexpr (M == BlendMode::Screen) return s + d - s * d;
    if constexpr (M == BlendMode::Overlay) return d <= 0.5f ? 2 * s * d : 1 - 2 * (1 - s) * (1 - d);
}

// General premultiplied source-over with a separable blend:
//   co = cs·(1 − ab) + cb·(1 − as) + as·ab·B(Cs, Cb),  ao = as + ab·(1 − as)
template <BlendMode M>
inline void blendPixel(uint8_t* d, const uint8_t* s, float alpha) {
    const float as = s[3] / 255.0f * alpha, ab = d[3] / 255.0f;
    float out[4];
    for (int c = 0; c < 3; ++c) {
        const float cs = s[c] / 255.0f * alpha, cb = d[c] / 255.0f;
        const float Cs = as > 0 ? cs / as : 0, Cb = ab > 0 ? cb / ab : 0;
        out[c] =
            cs * (1 - ab) + cb * (1 - as) + as * ab * blendFloat<M>(std::min(Cs, 1.0f), std::min(Cb, 1.0f));
    }
    out[3] = as + ab * (1 - as);
    for (int c = 0; c < 4; ++c) d[c] = uint8_t(std::clamp(int(out[c] * 255.0f + 0.5f), 0, 255));
}

// A row where every source and backdrop pixel is opaque: the opaque formula on all four bytes of
// each pixel (the alpha byte stays 255 in every mode), a loop the compiler vectorises. It is
// compiled twice, for the baseline instruction set and for AVX2 (twice the lanes), and the one
// CpuFeatures allows is picked; both give the same bytes.
template <BlendMode M>
[[gnu::always_inline]] inline void opaqueRowBody(uint8_t* d, const uint8_t* s, int n, int a16) {
    const int bytes = 4 * n;
    if (a16 == 65536) {
        for (int i = 0; i < bytes; ++i) d[i] = uint8_t(blendOpaque<M>(s[i], d[i]));
    } else {
        for (int i = 0; i < bytes; ++i) {
            const int b = blendOpaque<M>(s[i], d[i]);
            d[i] = uint8_t(d[i] + (((b - d[i]) * a16 + 32768) >> 16));
        }
    }
}

template <BlendMode M>
[[gnu::target("avx2")]] void opaqueRowAvx2(uint8_t* d, const uint8_t* s, int n, int a16) {
    opaqueRowBody<M>(d, s, n, a16);
}

template <BlendMode M>
void opaqueRowBaseline(uint8_t* d, const uint8_t* s, int n, int a16) {
    opaqueRowBody<M>(d, s, n, a16);
}

template <BlendMode M>
void opaqueRow(uint8_t* d, const uint8_t* s, int n, int a16) {
    static const bool avx2 = CpuFeatures::kernelLevel() >= CpuFeatures::Level::Avx2;
    if (avx2) {
        opaqueRowAvx2<M>(d, s, n, a16);
    } else {
        opaqueRowBaseline<M>(d, s, n, a16);
    }
}

template <BlendMode M>
void row(uint8_t* d, const uint8_t* s, int n, float alpha) {
    const int a16 = int(alpha * 65536.0f + 0.5f);  // global alpha in 1/65536
    uint8_t srcAlpha = 255, dstAlpha = 255;
    for (int i = 0; i < n; ++i) srcAlpha &= s[4 * i + 3], dstAlpha &= d[4 * i + 3];
    if (M == BlendMode::Normal && a16 == 65536 && srcAlpha == 255) {
        std::memcpy(d, s, size_t(n) * 4);  // an opaque source simply covers the backdrop
        return;
    }
    if (srcAlpha == 255 && dstAlpha == 255) {
        opaqueRow<M>(d, s, n, a16);
        return;
    }
    for (int i = 0; i < n; ++i, d += 4, s += 4) {
        if (s[3] == 255 && d[3] == 255) {
            for (int c = 0; c < 3; ++c) {
                const int b = blendOpaque<M>(s[c], d[c]);
                d[c] = uint8_t(d[c] + (((b - d[c]) * a16 + 32768) >> 16));
            }
        } else if (s[3] != 0 || M == BlendMode::Normal) {
            blendPixel<M>(d, s, alpha);
        }
    }
}

}  // namespace

void composite(const Bitmap& dst, const Bitmap& src, QPoint at, BlendMode mode, float alpha) {
    alpha = std::clamp(alpha, 0.0f, 1.0f);
    if (!(alpha > 0.0f)) return;
    const int x0 = std::max(0, at.x()), y0 = std::max(0, at.y());
    const int x1 = std::min(dst.width(), at.x() + src.width()),
              y1 = std::min(dst.height(), at.y() + src.height());
    if (x0 >= x1 || y0 >= y1) return;
    const int n = x1 - x0;
    for (int y = y0; y < y1; ++y) {
        uint8_t* d = dst.scanLine(y) + 4 * x0;
        const uint8_t* s = src.constScanLine(y - at.y()) + 4 * (x0 - at.x());
        switch (mode) {
            case BlendMode::Normal:
                row<BlendMode::Normal>(d, s, n, alpha);
                break;
            case BlendMode::Multiply:
                row<BlendMode::Multiply>(d, s, n, alpha);
                break;
            case BlendMode::Screen:
                row<BlendMode::Screen>(d, s, n, alpha);
                break;
            case BlendMode::Overlay:
                row<BlendMode::Overlay>(d, s, n, alpha);
                break;
        }
    }
}

}  // namespace Blend
