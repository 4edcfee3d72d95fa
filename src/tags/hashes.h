// The hashes of the tag set: DJB2, which places a line in one of the 256
// buckets that the output order depends on, and a 64-bit hash for the
// indexes that find duplicates.
#pragma once

#include <cstddef>
#include <cstdint>


// DJB2 (h = h * 33 + c from 5381, characters as signed bytes) over text[0,
// n), carried on from h. Only its low eight bits, a line's bucket, are ever
// used, and only they are returned; they are the same whether characters
// are taken as signed or unsigned.
inline unsigned HashDJB2(const char *text, size_t n, unsigned h = 5381)
{
    for (size_t i = 0; i < n; ++i)
        h = h * 33 + static_cast<unsigned char>(text[i]);
    return h & 0xFFu;
}

// What a text of n characters multiplies a DJB2 by, modulo 256: 33^n,
// which is 1 + 32n.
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

// A 64-bit hash of n bytes (which may be zero bytes): FNV-1a, mixed.
inline uint64_t HashBytes(const char *text, size_t n)
{
    uint64_t h = 0xCBF29CE484222325ull;
    for (size_t i = 0; i < n; ++i)
        h = (h ^ static_cast<unsigned char>(text[i])) * 0x100000001B3ull;
    return MixHash(h);
}
