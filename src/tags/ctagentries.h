// Where the tag set's entries live: carved out of large blocks in the order
// they are added, each known by an id that grows in that order.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/blocks.h"
#include "tags/ctag.h"

constexpr uint32_t kNoCtag = 0xFFFFFFFFu;

// An id is the number of the block holding the entry and the entry's
// offset in it in 8-byte units.
constexpr int kCtagOffsetBits = 20;
extern Blocks ctagEntries;

inline Ctag *CtagById(uint32_t id)
{
    return reinterpret_cast<Ctag *>(ctagEntries.start[id >> kCtagOffsetBits] +
                                    (id & ((1u << kCtagOffsetBits) - 1)) * 8);
}

// Room for an entry whose text takes textLen bytes; sets *id. None when
// memory ran out. Eight bytes may be read from anywhere in its text.
Ctag *NewCtagEntry(size_t textLen, uint32_t *id);

// The bytes of the entry's text: the name for a line kept as fields, the
// whole line for one kept as text.
inline size_t CtagTextLen(const Ctag *tag)
{
    return tag->kind ? tag->nameLen : tag->lineLen;
}

// Every id in add order: FirstCtagId, then NextCtagId until kNoCtag.
size_t NumCtags();
uint32_t FirstCtagId();
uint32_t NextCtagId(uint32_t id);

// Releases every entry.
void ClearCtagEntries();
