// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Plumeo developers
#include "platform/CpuFeatures.h"

#include <unistd.h>
#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace CpuFeatures {
namespace {

// Indexed by the value of Level, so name() and parse() depend on the order Baseline, Avx2, Avx512.
constexpr const char* kNames[] = {"baseline", "avx2", "avx512"};

Level computeDetected() {
    // The compiler's checks include the operating system's support for the wider registers.
    __builtin_cpu_init();
    // AVX-512 counts only together with AVX2; a processor reporting avx512f without avx2 falls
    // through to Baseline.
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("avx512f")) return Level::Avx512;
    if (__builtin_cpu_supports("avx2")) return Level::Avx2;
    return Level::Baseline;
}

Level computeKernelLevel() {
    std::string warning;
    // getenv gives null when the variable is unset, which capped() takes as no cap.
    const Level level = capped(detected(), std::getenv("PLUMEO_CPU"), &warning);
    // One write, so that the line stays whole beside other output.
    if (!warning.empty()) {
        [[maybe_unused]] const auto n = ::write(STDERR_FILENO, warning.data(), warning.size());
    }
    return level;
}

}  // namespace

Level detected() {
    // A function-local static, so detection runs once, and concurrent first callers wait for that
    // one run.
    static const Level level = computeDetected();
    return level;
}

Level kernelLevel() {
    // Cached the same way, so the variable is read and any warning written at most once per
    // process.
    static const Level level = computeKernelLevel();
    return level;
}

const char* name(Level level) { return kNames[int(level)]; }

Level capped(Level have, const char* asked, std::string* warning) {
    if (!asked) return have;
    Level cap;
    if (!parse(asked, &cap)) {
        *warning = std::string("plumeo: PLUMEO_CPU=") + asked + " is not baseline, avx2 or avx512; using " +
                   name(have) + "\n";
        return have;
    }
    // Levels rise with width, so the smaller wins: have Avx2 with "avx512" asked gives Avx2, and
    // have Avx512 with "baseline" asked gives Baseline.
    return std::min(have, cap);
}

bool parse(const char* text, Level* level) {
    // Exact, case-sensitive comparison against the three names; "AVX2" or "avx2 " names no level.
    for (int i = 0; i < 3; ++i) {
        if (std::strcmp(text, kNames[i]) == 0) {
            *level = Level(i);
            return true;
        }
    }
    return false;
}

}  // namespace CpuFeatures
