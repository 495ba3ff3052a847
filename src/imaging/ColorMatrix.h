// The colour-matrix pass: one 4 × 5 matrix of single-precision coefficients (m0 … m19, row-major:
// rows red, green, blue, alpha; columns R, G, B, A and an offset in 8-bit levels) applied to every
// pixel of an RGBA8888 buffer in place.
//
// For each pixel, with R, G, B its bytes as floats, each sum is formed in single precision, left to
// right, without fused multiply-add:  red = ((R·m0 + G·m1) + B·m2) + m4, green with m5 m6 m7 m9,
// blue with m10 m11 m12 m14. Each sum is truncated toward zero and clamped to 0..255 (a NaN gives 0).
// The A column and the alpha row are not applied; alpha bytes are neither read nor written.
//
// Thread: any; the caller owns the buffer for the duration of the call.
#pragma once

#include <array>
#include <cstdint>

using ColorMatrixCoefficients = std::array<float, 20>;

namespace ColorMatrix {

ColorMatrixCoefficients identity();

// Applies `m` to the whole pixels within the first `length` bytes of `data` (length ≤ 0: nothing).
// Vectorised for the machine it runs on; the results are those of applyReference, bit for bit.
void apply(uint8_t* data, int32_t length, const ColorMatrixCoefficients& m);

// The plain pixel-at-a-time definition, kept as the reference for tests and benchmarks.
void applyReference(uint8_t* data, int32_t length, const ColorMatrixCoefficients& m);

}  // namespace ColorMatrix
