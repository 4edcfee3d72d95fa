// One tag line of the tag set.
#pragma once

#include <cstdint>

// Allocated as one zero-filled block: these fields, then the line's lineLen
// bytes and a zero byte (see CtagText).
struct Ctag {
    int32_t lineLen;  // without terminator
    int32_t nameLen;  // bytes before the first tab
    Ctag *prevTag;
    Ctag *nextTag;
};

inline char *CtagText(Ctag *tag)
{
    return reinterpret_cast<char *>(tag + 1);
}

inline const char *CtagText(const Ctag *tag)
{
    return reinterpret_cast<const char *>(tag + 1);
}
