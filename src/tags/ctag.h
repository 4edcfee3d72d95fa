// One tag line of the tag set.
#pragma once

#include <cstdint>

// Stored in the set's arena as this header followed by the line's lineLen
// bytes and a zero byte (see CtagText). Lines are at most 4,095 bytes long,
// so both lengths fit 16 bits. Entries are known by their id, which grows
// in the order they were added.
struct Ctag {
    uint32_t runMax;   // id of the greatest name in this line's bucket so far (itself included)
    uint16_t lineLen;  // without terminator
    uint16_t nameLen;  // bytes before the first tab
};

inline char *CtagText(Ctag *tag)
{
    return reinterpret_cast<char *>(tag + 1);
}

inline const char *CtagText(const Ctag *tag)
{
    return reinterpret_cast<const char *>(tag + 1);
}
