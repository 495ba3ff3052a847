// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Plumeo developers
#include "platform/CpuFeatures.h"

#include <gtest/gtest.h>
#include <algorithm>

using CpuFeatures::Level;

// PLUMEO_CPU only ever lowers the level; a value that names none changes nothing and is said.
TEST(CpuFeatures, PlumeoCpuCapsTheLevelAndAnUnknownValueIsSaidAndIgnored) {
    // Each row gives the level the machine has, the value asked for (null meaning unset), the
    // level expected back and whether a warning is expected. The rows show that matching is
    // case-sensitive ("AVX2" is unknown), and that an empty value warns while an unset one does
    // not.
    const struct {
        Level have;
        const char* asked;
        Level used;
        bool warned;
    } cases[] = {
        {Level::Avx512, nullptr, Level::Avx512, false},
        {Level::Avx512, "baseline", Level::Baseline, false},
        {Level::Avx512, "avx2", Level::Avx2, false},
        {Level::Avx2, "avx512", Level::Avx2, false},
        {Level::Baseline, "avx2", Level::Baseline, false},
        {Level::Avx512, "AVX2", Level::Avx512, true},
        {Level::Avx2, "", Level::Avx2, true},
        {Level::Avx2, "sse4", Level::Avx2, true},
    };
    for (const auto& c : cases) {
        std::string warning;
        // A null char* cannot be streamed into a failure message, so an unset value is shown by a
        // label.
        const char* asked = c.asked ? c.asked : "(unset)";
        EXPECT_EQ(CpuFeatures::capped(c.have, c.asked, &warning), c.used) << asked;
        EXPECT_EQ(!warning.empty(), c.warned) << asked;
        if (c.warned) {
            // Exactly one newline: the warning is a single line.
            EXPECT_EQ(std::count(warning.begin(), warning.end(), '\n'), 1) << warning;
            EXPECT_NE(warning.find(std::string("PLUMEO_CPU=") + c.asked), std::string::npos) << warning;
        }
    }
}
