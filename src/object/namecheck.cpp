#include "object/namecheck.h"

#include "object/textwords.h"

#include <cstdint>
#include <cstring>

namespace {

constexpr uint64_t kOnes = 0x0101010101010101ull;
constexpr uint64_t kHighs = 0x8080808080808080ull;

// Every character of text[0, n) lies in lo..hi (lo <= 128, hi <= 127), and
// n > 0. Eight characters at a time: a byte below lo or above hi sets its
// high bit in one of the two sums; bytes of padding pass.
int CheckRange(const char *text, size_t n, unsigned char lo, unsigned char hi)
{
    if (n == 0)
        return 1;
    uint64_t found = 0;
    ForEachTextWord(text, n, kOnes * lo, [&found, lo, hi](uint64_t w) {
        found |= (w - kOnes * lo) & ~w & kHighs;
        found |= ((w + kOnes * (127 - hi)) | w) & kHighs;
    });
    return found != 0;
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
