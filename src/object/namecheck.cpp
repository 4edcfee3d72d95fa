#include "object/namecheck.h"

#include <cstdint>
#include <cstring>

namespace {

constexpr uint64_t kOnes = 0x0101010101010101ull;
constexpr uint64_t kHighs = 0x8080808080808080ull;

uint64_t Load8(const char *p)
{
    uint64_t w;
    memcpy(&w, p, 8);
    return w;
}

uint32_t Load4(const char *p)
{
    uint32_t w;
    memcpy(&w, p, 4);
    return w;
}

// Every character of text[0, n) (n > 0) lies in lo..hi (lo <= 128, hi <= 127).
// Eight characters at a time: a byte below lo or above hi sets its high bit
// in one of the two sums. The words may overlap, but never reach outside
// the text.
int CheckRange(const char *text, size_t n, unsigned char lo, unsigned char hi)
{
    if (n == 0)
        return 1;
    auto bad = [lo, hi](uint64_t w) {
        uint64_t below = (w - kOnes * lo) & ~w & kHighs;
        uint64_t above = ((w + kOnes * (127 - hi)) | w) & kHighs;
        return below | above;
    };
    if (n >= 8) {
        uint64_t found = 0;
        size_t i = 0;
        for (; i + 8 <= n; i += 8)
            found |= bad(Load8(text + i));
        if (i < n)
            found |= bad(Load8(text + n - 8));
        return found != 0;
    }
    if (n >= 4)
        return bad(Load4(text) | uint64_t{Load4(text + n - 4)} << 32) != 0;
    // One to three characters; the rest of the word is padding that passes.
    auto byte = [text](size_t i) { return uint64_t{static_cast<unsigned char>(text[i])}; };
    uint64_t w = (kOnes * lo & ~uint64_t{0xFFFFFF}) | byte(0) | byte(n / 2) << 8 | byte(n - 1) << 16;
    return bad(w) != 0;
}

}  // namespace

int CheckIdentifier(const char *text)
{
    return CheckIdentifier(text, strlen(text));
}

int CheckIdentifier(const char *text, size_t len)
{
    // Printable and not white space.
    return CheckRange(text, len, 0x21, 0x7E);
}

int CheckFilename(const char *text)
{
    // Printable; spaces are allowed, tabs are not.
    return CheckRange(text, strlen(text), 0x20, 0x7E);
}
