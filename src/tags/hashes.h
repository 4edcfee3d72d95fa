// The hashes of the tag set: DJB2, which places a line in one of the 256
// buckets that the output order depends on, and a 64-bit hash for the
// indexes that find duplicates.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/bytes.h"

// DJB2 (h = h * 33 + c from 5381, characters as signed bytes) over text[0,
// n), carried on from h; only its low eight bits, the bucket, are ever
// used, and only they are returned. The characters are added as unsigned
// bytes: a signed byte and its unsigned value differ by 256, so the low
// eight bits are the same. Eight characters a step: modulo 256,
// 33^k is 1 + 32k, so 33^8 is 1 and eight characters add
// sum(c) + 32 * sum((7 - i) * c_i), which a few multiplications give.
inline unsigned HashDJB2(const char *text, size_t n, unsigned h = 5381)
{
    constexpr uint64_t kLanes = 0x00FF00FF00FF00FFull;
    // Eight characters, the first in the lowest byte, as what they add.
    auto add8 = [](uint64_t w) {
        uint64_t even = w & kLanes;         // c0, c2, c4, c6 in 16-bit lanes
        uint64_t odd = (w >> 8) & kLanes;  // c1, c3, c5, c7
        // Top lanes of the products: sums that never carry out of a lane.
        uint64_t sum = ((even + odd) * 0x0001000100010001ull) >> 48;
        uint64_t weighted = ((even * 0x0007000500030001ull) >> 48) + ((odd * 0x0006000400020000ull) >> 48);
        return static_cast<unsigned>(sum + 32 * weighted);
    };
    size_t i = 0;
    for (; i + 8 <= n; i += 8)
        h += add8(LoadWord(text + i));
    size_t rest = n - i;
    if (rest && n >= 8) {
        // The last eight characters, those already taken cleared: r
        // characters in the last r places add sum(c_i * 33^(r-1-i)).
        uint64_t w = LoadWord(text + n - 8) & (~uint64_t{0} << (8 * (8 - rest)));
        h = h * (1 + 32 * static_cast<unsigned>(rest)) + add8(w);
    } else {
        for (; i < n; ++i)
            h = h * 33 + static_cast<unsigned char>(text[i]);
    }
    return h & 0xFFu;
}

// What a text of n characters multiplies a DJB2 by, modulo 256: 33^n.
inline unsigned DJB2Power(size_t n)
{
    return (1 + 32 * static_cast<unsigned>(n)) & 0xFFu;
}

// Spreads the bits of h over the whole word.
inline uint64_t MixHash(uint64_t h)
{
    h ^= h >> 32;
    h *= 0xD6E8FEB86659FD93ull;
    return h ^ (h >> 32);
}

// A 64-bit hash of n bytes (which may be zero bytes).
inline uint64_t HashBytes(const char *text, size_t n)
{
    uint64_t h = 0x243F6A8885A308D3ull ^ n;
    ForEachTextWord(text, n, 0, [&h](uint64_t w) {
        h = (h ^ w) * 0x9E3779B97F4A7C15ull;
        h ^= h >> 29;
    });
    return MixHash(h);
}
