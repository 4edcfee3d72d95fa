/*
 * Blocks are filled in index order, and a new one is allocated only when none kept by a rewind is
 * left.
 */
#include "common/blocks.h"

#include <cstdlib>

#include "platform/platform.h"

void *CarveBytesInNextBlock(Blocks *b, size_t bytes)
{
    size_t next = b->count == 0 ? 0 : b->current + 1;
    if (next == b->count) {
        if (next == kMaxBlocks)
            return nullptr;
        void *block = AllocLarge(b->blockBytes);
        if (!block)
            return nullptr;
        b->start[next] = static_cast<unsigned char *>(block);
        ++b->count;
    }
    b->current = next;
    // Overwrites the count left from before a rewind, which clears only the first block's.
    b->used[next] = bytes;
    return b->start[next];
}

void RewindBlocks(Blocks *b)
{
    b->current = 0;
    if (b->count)
        b->used[0] = 0;
}

void FreeBlocks(Blocks *b)
{
    for (size_t i = 0; i < b->count; ++i)
        free(b->start[i]);
    // blockBytes stays set, so the next carve can start again at block 0.
    b->count = 0;
    b->current = 0;
}
