/*
 * Checks ColorMatrix::apply and applyReference on RGBA byte buffers with a 20-float matrix, whose
 * slots 0–4, 5–9 and 10–14 the tests use as red, green and blue rows, each ending in an offset.
 * Results are truncated toward zero and then clamped to 0–255. Alpha, and slots 3, 8, 13 and
 * 15–19, have no effect. Lengths count bytes, and only whole pixels are processed. The vectorised
 * pass must match the plain reference bit for bit, including its left-to-right single-precision
 * sum.
 */
#include "imaging/ColorMatrix.h"

#include <gtest/gtest.h>
#include <QRandomGenerator>
#include <cmath>
#include <limits>
#include <vector>

namespace {
// Four bytes per pixel; a fixed seed gives the same bytes for the same arguments, so a failure
// reproduces.
std::vector<uint8_t> randomPixels(size_t pixels, quint32 seed) {
    std::vector<uint8_t> bytes(pixels * 4);
    QRandomGenerator rng(seed);
    for (auto& b : bytes) b = uint8_t(rng.bounded(256));
    return bytes;
}
}  // namespace

// With every multiplier of the red row zero, red equals the offset alone, so each case traces
// straight through the rounding: 12.99 truncates to 12, -0.7 truncates to 0, 1e9 clamps to 255 and
// NaN comes out as 0.
TEST(ColorMatrix, TruncatesTowardZeroThenClamps) {
    struct Case {
        float offset;
        uint8_t expected;
    };
    const Case cases[] = {{255.9f, 255},
                          {256.0f, 255},
                          {1e9f, 255},
                          {-0.7f, 0},
                          {-1.2f, 0},
                          {-1e9f, 0},
                          {12.99f, 12},
                          {25.0f, 25},
                          {-76.5f, 0},
                          {0.0f, 0},
                          {std::numeric_limits<float>::quiet_NaN(), 0}};
    for (const Case& c : cases) {
        ColorMatrixCoefficients m{};  // red = offset only
        m[4] = c.offset;
        // Green and blue copy themselves; the alpha row stays all zero, yet alpha must come
        // through unchanged.
        m[6] = m[12] = 1.0f;
        for (auto apply : {&ColorMatrix::apply, &ColorMatrix::applyReference}) {
            std::vector<uint8_t> pixels = randomPixels(37, 1);
            const std::vector<uint8_t> before = pixels;
            // The length is in bytes, not pixels.
            apply(pixels.data(), int32_t(pixels.size()), m);
            for (size_t i = 0; i < pixels.size(); i += 4) {
                ASSERT_EQ(pixels[i], c.expected) << "offset " << c.offset;
                ASSERT_EQ(pixels[i + 1], before[i + 1]);
                ASSERT_EQ(pixels[i + 3], before[i + 3]);
            }
        }
    }
}

TEST(ColorMatrix, IdentityAndTheUnusedCoefficientsChangeNothing) {
    ColorMatrixCoefficients m = ColorMatrix::identity();
    // The commas chain assignments into the alpha column of the colour rows and the whole alpha
    // row, none of which may alter a byte.
    m[3] = 5, m[8] = -3, m[13] = 0.5f, m[15] = 2, m[16] = 2, m[17] = 2, m[18] = 9, m[19] = 100;
    std::vector<uint8_t> pixels = randomPixels(1000, 2);
    const std::vector<uint8_t> before = pixels;
    ColorMatrix::apply(pixels.data(), int32_t(pixels.size()), m);
    EXPECT_EQ(pixels, before);
}

TEST(ColorMatrix, EmptyOrShortLengthsTouchNoByteBeyondThem) {
    std::vector<uint8_t> pixels = randomPixels(4, 3);
    const std::vector<uint8_t> before = pixels;
    ColorMatrixCoefficients m{};
    m[4] = m[9] = m[14] = 77;
    ColorMatrix::apply(pixels.data(), 0, m);
    // A null pointer with a nonzero length must be accepted without a fault and leave the buffer
    // alone.
    ColorMatrix::apply(nullptr, 16, m);
    EXPECT_EQ(pixels, before);
    ColorMatrix::apply(pixels.data(), 6, m);  // one whole pixel and a half: only the whole one
    EXPECT_EQ(pixels[0], 77);
    EXPECT_EQ(std::vector<uint8_t>(pixels.begin() + 4, pixels.end()),
              std::vector<uint8_t>(before.begin() + 4, before.end()));
}

// The vectorised pass must give the plain single-precision definition bit for bit, for every size
// (whole vectors and tails) and all sorts of matrices.
TEST(ColorMatrix, VectorPassEqualsThePlainDefinition) {
    QRandomGenerator rng(4);
    for (size_t pixels :
         {size_t(1), size_t(15), size_t(16), size_t(17), size_t(801 * 3 + 5), size_t(801 * 801)}) {
        for (int trial = 0; trial < 4; ++trial) {
            ColorMatrixCoefficients m{};
            // Multipliers in [-3, 3) and offsets in [-150, 150), so results can fall outside 0–255
            // and exercise the clamp.
            for (float& v : m) v = float(rng.generateDouble() * 6 - 3);
            for (int i : {4, 9, 14}) m[size_t(i)] = float(rng.generateDouble() * 300 - 150);
            std::vector<uint8_t> a = randomPixels(pixels, quint32(pixels + trial)), b = a;
            ColorMatrix::apply(a.data(), int32_t(a.size()), m);
            ColorMatrix::applyReference(b.data(), int32_t(b.size()), m);
            ASSERT_EQ(a, b) << pixels << " pixels, trial " << trial;
        }
    }
}

TEST(ColorMatrix, SumsLeftToRightInSinglePrecision) {
    // (R·m0 + G·m1) + B·m2 with values where another order or a fused multiply-add rounds differently.
    ColorMatrixCoefficients m{};
    m[0] = 1.0000001f, m[1] = 0.3333333f, m[2] = 0.1f, m[4] = -0.7000001f;
    m[6] = m[12] = 1;
    std::vector<uint8_t> a(16 * 4), b;
    for (size_t i = 0; i < a.size(); i += 4)
        a[i] = uint8_t(i), a[i + 1] = uint8_t(255 - i), a[i + 2] = uint8_t(3 * i);
    b = a;
    ColorMatrix::apply(a.data(), int32_t(a.size()), m);
    for (size_t i = 0; i < b.size(); i += 4) {
        // Each volatile stores and rounds its step to float on its own, so the compiler can
        // neither fuse a multiply into the add nor reorder the sum.
        volatile float r = float(b[i]) * m[0];
        volatile float g = float(b[i + 1]) * m[1];
        volatile float s = r + g;
        volatile float bl = float(b[i + 2]) * m[2];
        volatile float t = s + bl;
        volatile float u = t + m[4];
        // Clamp first, then truncate through the int conversion, as the first test requires.
        const float clamped = std::min(255.0f, std::max(0.0f, float(u)));
        EXPECT_EQ(a[i], uint8_t(int(clamped))) << i;
    }
}
