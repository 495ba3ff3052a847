// Base64 and SHA-1 throughput over a 1 MiB buffer (about a large upload's JPEG), next to memcpy of
// the same buffer, QByteArray::toBase64 and QCryptographicHash.
#include "photoshare/Base64Encoder.h"
#include "photoshare/SecureHash.h"

#include <benchmark/benchmark.h>
#include <QByteArray>
#include <QCryptographicHash>
#include <cstring>
#include <random>
#include <vector>

namespace {

// 1 << 20 is 1,048,576 bytes, and every benchmark reports its throughput against this size so the
// figures compare directly.
constexpr int kSize = 1 << 20;

// Built once on first call from a fixed-seed generator, so every benchmark and every run sees the
// same bytes; the char cast keeps only the low 8 bits of each 32-bit draw.
const std::vector<char>& source() {
    static const std::vector<char> bytes = [] {
        std::vector<char> b(kSize);
        std::mt19937 gen(42);
        for (char& c : b) c = char(gen());
        return b;
    }();
    return bytes;
}

// The same bytes seen through Qt, without a copy.
const QByteArray& input() {
    // Points into source()'s vector, which is a static and so outlives every use here.
    static const QByteArray bytes = QByteArray::fromRawData(source().data(), kSize);
    return bytes;
}

void BM_Memcpy(benchmark::State& state) {
    std::vector<char> out(kSize);
    for (auto _ : state) {
        std::memcpy(out.data(), source().data(), kSize);
        // Since out is never read, DoNotOptimize and ClobberMemory stop the compiler from dropping
        // the copy as dead work.
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kSize);
}

void BM_Base64Encoder_encodeData(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(Base64Encoder::encodeData(input()));
    state.SetBytesProcessed(state.iterations() * kSize);
}

void BM_base64Encode_plain(benchmark::State& state) {
    // Each 3 input bytes become 4 characters, rounded up, plus one spare byte: 1,048,576 bytes
    // give 349,526 groups, 1,398,104 characters and a 1,398,105-byte buffer.
    std::vector<char> out((kSize + 2) / 3 * 4 + 1);
    for (auto _ : state) {
        base64Encode(reinterpret_cast<const unsigned char*>(input().constData()), kSize, out.data());
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(state.iterations() * kSize);
}

void BM_QByteArray_toBase64(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(input().toBase64());
    state.SetBytesProcessed(state.iterations() * kSize);
}

void BM_SHA1Input(benchmark::State& state) {
    for (auto _ : state) {
        // A fresh context for each iteration, so each pass hashes the whole buffer from the start
        // rather than continuing the last one.
        SHA1Context c = SecureHash().context();
        SHA1Input(&c, reinterpret_cast<const uint8_t*>(input().constData()), kSize);
        uint8_t digest[SHA1HashSize];
        SHA1Result(&c, digest);
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed(state.iterations() * kSize);
}

void BM_QCryptographicHash_Sha1(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(QCryptographicHash::hash(input(), QCryptographicHash::Sha1));
    state.SetBytesProcessed(state.iterations() * kSize);
}

}  // namespace

BENCHMARK(BM_Memcpy);
BENCHMARK(BM_Base64Encoder_encodeData);
BENCHMARK(BM_base64Encode_plain);
BENCHMARK(BM_QByteArray_toBase64);
BENCHMARK(BM_SHA1Input);
BENCHMARK(BM_QCryptographicHash_Sha1);
BENCHMARK_MAIN();
