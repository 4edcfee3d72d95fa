// One tag line of the tag set.
#pragma once

#include <cstdint>

#include "common/bytes.h"
#include "common/hints.h"
#include "common/outofmemory.h"

// Longest line the set holds, without its line end.
constexpr int32_t kMaxCtagLineLen = 4095;

// Stored in the set's arena as this header followed by the line's name.
//
// A line made from a symbol, NAME \t FILE \t LINE ;" \t KIND, is kept as its
// fields: the name's bytes follow the header, and the file is a file name
// id. Any other line (from a tags file, in whatever form it has) is kept as
// text: the whole line follows the header. A line of the fields' form is
// always kept as fields, whatever it came from, so that two lines are equal
// exactly when their entries are.
//
// Entries are known by their id, which grows in the order they were added.
struct Ctag {
    uint32_t runMax;   // id of the greatest name in this line's bucket so far (itself included)
    uint16_t nameLen;  // bytes before the first tab
    uint8_t bucket;    // low eight bits of the line's DJB2
    char kind;         // 'd', 'f' or 'v' for a line kept as fields; 0 for one kept as text
    union {
        uint32_t fileId;   // fields: the file name (see filenames.h)
        uint32_t lineLen;  // text: bytes of the line
    };
    int32_t lineNo;  // fields: the line number
};
static_assert(sizeof(Ctag) == 16);

// The name's bytes; for a line kept as text, the whole line.
inline char *CtagText(Ctag *tag)
{
    return reinterpret_cast<char *>(tag + 1);
}

inline const char *CtagText(const Ctag *tag)
{
    return reinterpret_cast<const char *>(tag + 1);
}

// Eight bytes of the entry's text from byte at on (at less than the text's
// length), as stored: those past the text are whatever follows it. The set
// keeps room after every entry for this.
inline uint64_t CtagWordAt(const Ctag *tag, int at)
{
    return LoadWord(CtagText(tag) + at);
}

// Name bytes depth to depth + 7 as one number that orders like them
// (big-endian, zero after the name's end). Names hold no zero byte, so two
// names whose numbers differ compare as their numbers do.
inline uint64_t CtagNamePrefix(const Ctag *tag, int depth)
{
    int avail = tag->nameLen - depth;
    if (avail <= 0)
        return 0;
    uint64_t prefix = ByteSwap64(CtagWordAt(tag, depth));
    return avail >= 8 ? prefix : prefix & (~uint64_t{0} << (8 * (8 - avail)));
}
