/*
 * Hands out bytes by moving a fill mark through one block after another. A rewind keeps the
 * blocks, so later carves walk through them again before malloc is called for another.
 */
#include "common/blocks.h"

#include <cstdlib>

void *CarveBytes(Blocks *b, size_t bytes)
{
    if (b->count == 0 || b->blockBytes - kBlockSlack - b->used[b->current] < bytes) {
        size_t next = b->count == 0 ? 0 : b->current + 1;
        if (next == b->count) {
            if (next == kMaxBlocks)
                return nullptr;
            void *block = malloc(b->blockBytes);
            if (!block)
                return nullptr;
            b->start[next] = static_cast<unsigned char *>(block);
            ++b->count;
        }
        b->current = next;
        // A block kept by a rewind still has its old mark until it is entered again here.
        b->used[next] = 0;
    }
    unsigned char *at = b->start[b->current] + b->used[b->current];
    b->used[b->current] += bytes;
    return at;
}

void ReturnBytes(Blocks *b, size_t n)
{
    b->used[b->current] -= n;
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
    b->count = 0;
    b->current = 0;
}
