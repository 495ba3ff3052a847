// Random: a generator that yields exactly the sequence of the C library's rand() after srand(seed)
// (glibc's additive feedback generator, TYPE_3), but as a value of its own, so that several pictures
// can be processed at once, each with its own reproducible sequence.
//
// Thread: one thread at a time per object; objects are independent.
#pragma once

#include <array>
#include <cstdint>

class Random {
public:
    explicit Random(unsigned initial = 1) { seed(initial); }

    void seed(unsigned seed);
    // Next value in 0 .. RAND_MAX (2^31 - 1), the same as rand() would return.
    int next();

private:
    std::array<int32_t, 34> r_{};  // ring of the last 34 values
    int i_ = 0;
};
