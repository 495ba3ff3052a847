// Micro-benchmarks of the pipeline's pixel work on an 801 × 801 picture, each beside a memcpy of the
// same number of bytes, so the figures read as ratios on whatever machine runs them.
//   build/release/bench/pipeline_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only
#include "imaging/ColorMatrix.h"
#include "platform/Bitmap.h"
#include "platform/Blend.h"
#include "platform/ImageScaler.h"

#include <benchmark/benchmark.h>
#include <cstring>
#include <random>
#include <vector>

namespace {

// The side of the square test picture: at 4 bytes per pixel one pass covers 801 × 801 × 4 =
// 2,566,404 bytes, the same count the memcpy baseline copies.
constexpr int kSide = 801;

// Random colour bytes with every fourth byte set to 255, written w * 4 bytes per scanline, from a
// fixed seed so every run times the same picture.
Bitmap noisePicture(int w, int h) {
    Bitmap image = Bitmap::uninitialized(w, h);
    std::mt19937 rng(1);
    for (int y = 0; y < h; ++y) {
        uint8_t* p = image.scanLine(y);
        for (int x = 0; x < w * 4; ++x) p[x] = (x % 4 == 3) ? 255 : uint8_t(rng());
    }
    return image;
}

ColorMatrixCoefficients sepia() {
    return {0.393f, 0.769f, 0.189f, 0, -38.25f, 0.349f, 0.686f, 0.168f, 0, -38.25f,
            0.272f, 0.534f, 0.131f, 0, -38.25f, 0,      0,      0,      1, 0};
}

void BM_Memcpy(benchmark::State& state) {
    const size_t n = size_t(kSide) * kSide * 4;
    std::vector<uint8_t> a(n, 1), b(n);
    for (auto _ : state) {
        std::memcpy(b.data(), a.data(), n);
        benchmark::DoNotOptimize(b.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(n));
}
BENCHMARK(BM_Memcpy);

void BM_ColorMatrix(benchmark::State& state) {
    Bitmap image = noisePicture(kSide, kSide);
    const ColorMatrixCoefficients m = sepia();
    for (auto _ : state) {
        // The matrix works in place, so from the second iteration on it transforms its own
        // previous output rather than the original noise.
        ColorMatrix::apply(image.bits(), int32_t(image.buffer()->size()), m);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(image.buffer()->size()));
}
BENCHMARK(BM_ColorMatrix);

void BM_ColorMatrixReference(benchmark::State& state) {
    Bitmap image = noisePicture(kSide, kSide);
    const ColorMatrixCoefficients m = sepia();
    for (auto _ : state) {
        // Same picture size and coefficients as BM_ColorMatrix, so the two timings compare the two
        // implementations directly.
        ColorMatrix::applyReference(image.bits(), int32_t(image.buffer()->size()), m);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(image.buffer()->size()));
}
BENCHMARK(BM_ColorMatrixReference);

void BM_Blend(benchmark::State& state) {
    // The benchmark argument is the BlendMode's integer value; the registration below runs it once
    // for each of four modes.
    const auto mode = BlendMode(state.range(0));
    const Bitmap src = noisePicture(kSide, kSide);
    Bitmap dst = noisePicture(kSide, kSide);
    const float alpha = mode == BlendMode::Multiply ? 0.6f : 1.0f;
    for (auto _ : state) {
        // dst is not reset between passes, so each pass composites onto the previous result.
        Blend::composite(dst, src, {0, 0}, mode, alpha);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(dst.buffer()->size()));
}
BENCHMARK(BM_Blend)
    ->ArgName("mode")
    ->Arg(int(BlendMode::Normal))
    ->Arg(int(BlendMode::Multiply))
    ->Arg(int(BlendMode::Screen))
    ->Arg(int(BlendMode::Overlay));

// The scaling step's work after a 1/4-scale JPEG decode of a 12 MP photo, and the mask stretch.
void BM_Resize(benchmark::State& state) {
    // The arguments are source width and height, then target width and height; throughput counts
    // source bytes, so the first case counts 1008 × 756 × 4 = 3,048,192 bytes per pass.
    const Bitmap src = noisePicture(int(state.range(0)), int(state.range(1)));
    for (auto _ : state)
        benchmark::DoNotOptimize(ImageScaler::resize(src, int(state.range(2)), int(state.range(3))));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(src.buffer()->size()));
}
// One case shrinks 1008 × 756 to 801 × 601, and the other enlarges 320 × 480 to 601 × 801.
BENCHMARK(BM_Resize)
    ->ArgNames({"sw", "sh", "dw", "dh"})
    ->Args({1008, 756, 801, 601})
    ->Args({320, 480, 601, 801});

}  // namespace

BENCHMARK_MAIN();
