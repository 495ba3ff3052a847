#include "imaging/ColorMatrix.h"

#include "platform/CpuFeatures.h"

#include <cstring>

namespace ColorMatrix {
namespace {

inline uint8_t toByte(float sum) {
    // Truncation toward zero, then clamping; written as clamp-then-truncate so that no value outside
    // the int range is ever converted. Identical for every finite sum; NaN gives 0.
    sum = sum >= 0.0f ? sum : 0.0f;
    sum = sum <= 255.0f ? sum : 255.0f;
    return uint8_t(int32_t(sum));
}

// 16 pixels at a time with the compiler's portable vectors; cloned per instruction set.
typedef float Floats __attribute__((vector_size(64)));
typedef int32_t Ints __attribute__((vector_size(64)));
typedef uint32_t Words __attribute__((vector_size(64)));
constexpr int kLanes = 16;

[[gnu::always_inline]] inline void applyBody(uint8_t* data, int32_t pixels, const float* m) {
    const float m0 = m[0], m1 = m[1], m2 = m[2], m4 = m[4];
    const float m5 = m[5], m6 = m[6], m7 = m[7], m9 = m[9];
    const float m10 = m[10], m11 = m[11], m12 = m[12], m14 = m[14];
    int32_t i = 0;
    for (; i + kLanes <= pixels; i += kLanes) {
        Words px;
        std::memcpy(&px, data + 4 * size_t(i), sizeof px);
        const Floats R = __builtin_convertvector(Ints(px & 0xFFu), Floats);
        const Floats G = __builtin_convertvector(Ints((px >> 8) & 0xFFu), Floats);
        const Floats B = __builtin_convertvector(Ints((px >> 16) & 0xFFu), Floats);
        Floats sums[3] = {((R * m0 + G * m1) + B * m2) + m4, ((R * m5 + G * m6) + B * m7) + m9,
                          ((R * m10 + G * m11) + B * m12) + m14};
        Words bytes[3];
        for (int c = 0; c < 3; ++c) {  // clamp, then truncate: as toByte, 16 lanes at a time
            Floats sum = sums[c];
            sum = sum >= 0.0f ? sum : Floats{} + 0.0f;
            sum = sum <= 255.0f ? sum : Floats{} + 255.0f;
            bytes[c] = Words(__builtin_convertvector(sum, Ints));
        }
        px = (px & 0xFF000000u) | bytes[0] | (bytes[1] << 8) | (bytes[2] << 16);
        std::memcpy(data + 4 * size_t(i), &px, sizeof px);
    }
    for (; i < pixels; ++i) {
        uint8_t* p = data + 4 * size_t(i);
        const float R = p[0], G = p[1], B = p[2];
        p[0] = toByte(((R * m0 + G * m1) + B * m2) + m4);
        p[1] = toByte(((R * m5 + G * m6) + B * m7) + m9);
        p[2] = toByte(((R * m10 + G * m11) + B * m12) + m14);
    }
}

// One copy of the loop per instruction set, picked once at run time as CpuFeatures allows. (Plain
// functions and a pointer rather than ifunc clones: sanitizer runtimes cannot run an ifunc resolver
// that early.)
[[gnu::target("avx512f")]] void applyAvx512(uint8_t* data, int32_t pixels, const float* m) {
    applyBody(data, pixels, m);
}
[[gnu::target("avx2")]] void applyAvx2(uint8_t* data, int32_t pixels, const float* m) {
    applyBody(data, pixels, m);
}
void applyBaseline(uint8_t* data, int32_t pixels, const float* m) { applyBody(data, pixels, m); }

using Pass = void (*)(uint8_t*, int32_t, const float*);
Pass pickPass() {
    switch (CpuFeatures::kernelLevel()) {
        case CpuFeatures::Level::Avx512:
            return applyAvx512;
        case CpuFeatures::Level::Avx2:
            return applyAvx2;
        case CpuFeatures::Level::Baseline:
            break;
    }
    return applyBaseline;
}

}  // namespace

ColorMatrixCoefficients identity() {
    ColorMatrixCoefficients m{};
    m[0] = m[6] = m[12] = m[18] = 1.0f;
    return m;
}

void apply(uint8_t* data, int32_t length, const ColorMatrixCoefficients& m) {
    if (!data || length <= 0) return;
    static const Pass pass = pickPass();
    pass(data, length / 4, m.data());
}

void applyReference(uint8_t* data, int32_t length, const ColorMatrixCoefficients& m) {
    if (!data || length <= 0) return;
    for (int32_t i = 0; i + 3 < length; i += 4) {
        const float R = float(data[i]), G = float(data[i + 1]), B = float(data[i + 2]);
        const float red = ((R * m[0] + G * m[1]) + B * m[2]) + m[4];
        const float green = ((R * m[5] + G * m[6]) + B * m[7]) + m[9];
        const float blue = ((R * m[10] + G * m[11]) + B * m[12]) + m[14];
        data[i] = toByte(red);
        data[i + 1] = toByte(green);
        data[i + 2] = toByte(blue);
    }
}

}  // namespace ColorMatrix
