// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Plumeo developers
//
// CpuFeatures: which instruction set our pixel kernels may use. Every kernel built for more than one
// instruction set (the blends, the row shrinker, the colour matrix) asks kernelLevel() once and
// takes its widest build at or below that level. All builds of a kernel give the same bytes.
//
// kernelLevel() is what the processor has, capped by the environment variable PLUMEO_CPU when it is
// set: "baseline" (the plain x86-64 builds), "avx2" or "avx512". A cap above what the processor has
// changes nothing; any other value is ignored, with one warning line on standard error. The
// variable is read once per process, at the first call, so that every kernel of a process runs at
// the same level. It is there so that the tests can run each build on a machine that has the widest.
// (libjpeg-turbo makes its own choice, and has its own variables for it: JSIMD_FORCENONE etc.)
//
// Thread: any; the first call settles the answer for the process.
#pragma once

#include <string>

namespace CpuFeatures {

enum class Level { Baseline = 0, Avx2 = 1, Avx512 = 2 };

// What the processor (and the system, which must save the wider registers) supports.
Level detected();

// The level the kernels use: detected(), capped by PLUMEO_CPU.
Level kernelLevel();

// "baseline", "avx2" or "avx512".
const char* name(Level level);

// The level named `text` (one of the names above), or false.
bool parse(const char* text, Level* level);

// `have` capped by the value of PLUMEO_CPU (`asked`; null when it is not set). A value that names no
// level leaves `have` and puts the line to say in *warning.
Level capped(Level have, const char* asked, std::string* warning);

}  // namespace CpuFeatures
