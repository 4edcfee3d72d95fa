#include "object/namecheck.h"

namespace {

// Every character of a non-empty text lies in lo..hi.
int CheckRange(const char *text, unsigned char lo, unsigned char hi)
{
    if (*text == '\0')
        return 1;
    for (const char *p = text; *p; ++p) {
        unsigned char c = static_cast<unsigned char>(*p);
        if (c < lo || c > hi)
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
