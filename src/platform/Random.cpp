#include "platform/Random.h"

void Random::seed(unsigned seed) {
    // glibc srandom_r for TYPE_3 (degree 31, separation 3), followed by the 310 discarded outputs.
    std::array<int32_t, 344> r{};
    r[0] = int32_t(seed == 0 ? 1 : seed);
    for (int i = 1; i < 31; ++i) {
        // 16807 * r[i-1] % 2147483647 without overflow (Schrage), as glibc computes it.
        const int32_t hi = r[i - 1] / 127773;
        const int32_t lo = r[i - 1] % 127773;
        int32_t word = 16807 * lo - 2836 * hi;
        if (word < 0) word += 2147483647;
        r[i] = word;
    }
    for (int i = 31; i < 34; ++i) r[i] = r[i - 31];
    for (int i = 34; i < 344; ++i) r[i] = int32_t(uint32_t(r[i - 31]) + uint32_t(r[i - 3]));
    for (int i = 0; i < 34; ++i) r_[i] = r[310 + i];
    i_ = 0;  // r_[i_] is the oldest of the last 34 values
}

int Random::next() {
    // o_k = o_{k-31} + o_{k-3}; r_ holds o_{k-34} .. o_{k-1} starting at i_.
    const int32_t value = int32_t(uint32_t(r_[(i_ + 3) % 34]) + uint32_t(r_[(i_ + 31) % 34]));
    r_[i_] = value;
    i_ = (i_ + 1) % 34;
    return int(uint32_t(value) >> 1);
}
