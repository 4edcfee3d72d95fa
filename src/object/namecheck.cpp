#include "object/namecheck.h"

#include <cstring>

#include "common/bytes.h"

int CheckIdentifier(const char *text)
{
    return CheckIdentifier(text, strlen(text));
}

int CheckIdentifier(const char *text, size_t len)
{
    // Printable and not white space.
    return len == 0 || !AllInRange<kFirstPrintable + 1, kLastPrintable>(text, len);
}

int CheckFilename(const char *text)
{
    return CheckFilename(text, strlen(text));
}

int CheckFilename(const char *text, size_t len)
{
    // Printable; spaces are allowed, tabs are not.
    return len == 0 || !AllInRange<kFirstPrintable, kLastPrintable>(text, len);
}
