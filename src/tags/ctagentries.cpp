/*
 * Carves tag entries one after another from large blocks. An entry's id holds its block in the
 * high bits and its offset in units in the low ones, so ids lead straight to memory and grow in
 * order of creation.
 */
#include "tags/ctagentries.h"

#include "common/blocks.h"

namespace {

constexpr size_t kUnit = 8;

size_t numEntries;

constexpr size_t EntryBytes(size_t textLen)
{
    // Rounds up to whole units: 5 bytes of text give 16 + 5 + 7 = 28, cut to 24.
    return (sizeof(Ctag) + textLen + kUnit - 1) & ~(kUnit - 1);
}

}  // namespace

// Blocks of 8 MiB: an id's offset counts 8-byte units up to 1 << 20.
Blocks ctagEntries = {kUnit << kCtagOffsetBits, 0, 0, {}, {}};

Ctag *NewCtagEntry(size_t textLen, uint32_t *id)
{
    void *at = CarveBytes(&ctagEntries, EntryBytes(textLen));
    if (!at)
        return nullptr;
    size_t b = ctagEntries.current;
    size_t offset = static_cast<size_t>(static_cast<unsigned char *>(at) - ctagEntries.start[b]);
    *id = static_cast<uint32_t>((b << kCtagOffsetBits) | (offset / kUnit));
    ++numEntries;
    return static_cast<Ctag *>(at);
}

size_t NumCtags()
{
    return numEntries;
}

uint32_t FirstCtagId()
{
    return numEntries ? 0 : kNoCtag;
}

uint32_t NextCtagId(uint32_t id)
{
    size_t b = id >> kCtagOffsetBits;
    // Uses the entry's own length, so its header must be filled in before stepping past it.
    size_t next = (id & ((1u << kCtagOffsetBits) - 1)) * kUnit + EntryBytes(CtagTextLen(CtagById(id)));
    if (next < ctagEntries.used[b])
        return static_cast<uint32_t>((b << kCtagOffsetBits) | (next / kUnit));
    return b < ctagEntries.current ? static_cast<uint32_t>((b + 1) << kCtagOffsetBits) : kNoCtag;
}

void ClearCtagEntries()
{
    FreeBlocks(&ctagEntries);
    numEntries = 0;
}
