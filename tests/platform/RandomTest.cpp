/*
 * Checks that Random reproduces std::rand's sequence for each seed, including 0 and the largest
 * unsigned value, and that calling seed again restarts that sequence.
 */
#include "platform/Random.h"

#include <gtest/gtest.h>
#include <cstdlib>

TEST(Random, YieldsTheCLibrarySequenceForEverySeed) {
    for (unsigned seed : {0u, 1u, 2u, 42u, 1702389012u, 4294967295u}) {
        std::srand(seed);
        Random random(seed);
        for (int i = 0; i < 2000; ++i)
            ASSERT_EQ(random.next(), std::rand()) << "seed " << seed << " draw " << i;
    }
}

TEST(Random, ReseedingStartsTheSequenceOver) {
    Random random(7);
    const int first = random.next();
    random.next();
    random.seed(7);
    EXPECT_EQ(random.next(), first);
}
