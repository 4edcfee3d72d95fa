// Reading bytes as words: little-endian numbers, and texts eight bytes at a
// time without reading past their end.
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

// Calls use(word) for words that together hold every byte of text[0, n)
// and no byte outside it: eight-byte words from the start, the last one
// ending at the text's end (so it may repeat bytes of the one before).
// Fewer than eight bytes make one word of two overlapping four-byte
// halves, or, below four, of the first, middle and last byte over padding.
template <typename Use>
void ForEachTextWord(const char *text, size_t n, uint64_t padding, Use use)
{
    if (n >= 8) {
        size_t i = 0;
        for (; i + 8 < n; i += 8)
            use(LoadWord(text + i));
        use(LoadWord(text + n - 8));
    } else if (n >= 4) {
        uint32_t lo, hi;
        memcpy(&lo, text, 4);
        memcpy(&hi, text + n - 4, 4);
        use(uint64_t{lo} | uint64_t{hi} << 32);
    } else if (n > 0) {
        auto byte = [text](size_t i) { return uint64_t{static_cast<unsigned char>(text[i])}; };
        use((padding & ~uint64_t{0xFFFFFF}) | byte(0) | byte(n / 2) << 8 | byte(n - 1) << 16);
    }
}

// Whether every byte of text[0, n) lies in lo..hi (lo <= 128, hi <= 127);
// true for an empty text. Eight bytes at a time: a byte below lo or above
// hi sets its high bit in one of the two sums; bytes of padding pass. The
// range is a constant, so that each check folds its own.
template <unsigned char lo, unsigned char hi>
inline bool AllInRange(const char *text, size_t n)
{
    constexpr uint64_t kOnes = 0x0101010101010101ull;
    constexpr uint64_t kHighs = 0x8080808080808080ull;
    uint64_t found = 0;
    ForEachTextWord(text, n, kOnes * lo, [&found](uint64_t w) {
        found |= (w - kOnes * lo) & ~w & kHighs;
        found |= ((w + kOnes * (127 - hi)) | w) & kHighs;
    });
    return found == 0;
}

// Printable: 0x20 (space) to 0x7E (tilde).
constexpr unsigned char kFirstPrintable = 0x20;
constexpr unsigned char kLastPrintable = 0x7E;
