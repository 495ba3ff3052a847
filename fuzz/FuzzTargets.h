// The fuzz targets: every parser of outside input that the pipeline has. Each takes arbitrary bytes
// and must neither crash, hang, nor touch memory it does not own.
//
// Built two ways (fuzz/CMakeLists.txt): as libFuzzer programs with clang (PLUMEO_BUILD_FUZZ=ON), and
// always as a deterministic smoke run over mutated seed pictures, so the tests exercise them too.
#pragma once

#include <cstddef>
#include <cstdint>

// A picture file: header, orientation, decoding at a reduced scale, upright scaling.
int fuzzImage(const uint8_t* data, size_t size);
// The bytes of a PNG file after its signature: header, row-by-row shrinking, full-size decoding.
int fuzzPng(const uint8_t* data, size_t size);
// An EXIF APP1 payload.
int fuzzExif(const uint8_t* data, size_t size);
