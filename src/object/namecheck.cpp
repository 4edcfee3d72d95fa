#include "object/namecheck.h"

#include <cstdint>
#include <cstring>

namespace {

constexpr uint64_t kOnes = 0x0101010101010101ull;
constexpr uint64_t kHighs = 0x8080808080808080ull;

// Every character of a non-empty text lies in lo..hi (lo <= 128, hi <= 127).
// Eight characters at a time: a byte below lo or above hi sets its high bit
// in one of the two sums.
int CheckRange(const char *text, unsigned char lo, unsigned char hi)
{
    size_t n = strlen(text);
    if (n == 0)
        return 1;
    for (size_t i = 0; i < n; i += 8) {
        uint64_t w = kOnes * lo;  // padding that passes
        memcpy(&w, text + i, n - i < 8 ? n - i : 8);
        uint64_t below = (w - kOnes * lo) & ~w & kHighs;
        uint64_t above = ((w + kOnes * (127 - hi)) | w) & kHighs;
        if (below | above)
            return 1;
    }
    return 0;
}

}  // namespace

int CheckIdentifier(const char *text)
{
    // Printable and not white space.
    return CheckRange(text, 0x21, 0x7E);
}

int CheckFilename(const char *text)
{
    // Printable; spaces are allowed, tabs are not.
    return CheckRange(text, 0x20, 0x7E);
}
