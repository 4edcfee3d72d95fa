// Bytes as numbers, and byte ranges.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

// Words are loaded with memcpy and their bytes taken from the low end up.
static_assert(std::endian::native == std::endian::little, "quillmark assumes a little-endian machine");

// Eight bytes from p on, the first in the lowest byte.
inline uint64_t LoadWord(const char *p)
{
    uint64_t w;
    memcpy(&w, p, 8);
    return w;
}

// A 32-bit little-endian two's complement value from four bytes, whatever
// the host's byte order.
inline int32_t DecodeLong(const unsigned char *p)
{
    return static_cast<int32_t>(p[0] | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24);
}

// Whether every byte of text[0, n) lies in lo..hi; true for an empty text.
inline bool AllInRange(const char *text, size_t n, unsigned char lo, unsigned char hi)
{
    for (size_t i = 0; i < n; ++i) {
        auto c = static_cast<unsigned char>(text[i]);
        if (c < lo || c > hi)
            return false;
    }
    return true;
}

// Printable: 0x20 (space) to 0x7E (tilde).
constexpr unsigned char kFirstPrintable = 0x20;
constexpr unsigned char kLastPrintable = 0x7E;
