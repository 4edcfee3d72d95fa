// Memory carved out of large blocks: one allocation per block instead of
// one per name or line, and carved bytes never move, so that pointers to
// them stay valid until the blocks are rewound or freed.
#pragma once

#include <cstddef>

constexpr size_t kMaxBlocks = 4096;

// Bytes kept free after the last carved chunk of a block, so that eight
// bytes may be read from anywhere inside a chunk.
constexpr size_t kBlockSlack = 8;

struct Blocks {
    size_t blockBytes;  // every block's size; set before the first carve
    size_t count;       // blocks allocated
    size_t current;     // the block being filled (when count > 0)
    unsigned char *start[kMaxBlocks];
    size_t used[kMaxBlocks];
};

// CarveBytes when the current block is full: the start of the next one.
void *CarveBytesInNextBlock(Blocks *b, size_t bytes);

// Room for bytes (at most blockBytes - kBlockSlack) in the current block,
// or at the start of the next one. None when no memory is left. Inline,
// since it is called once per name read.
inline void *CarveBytes(Blocks *b, size_t bytes)
{
    if (b->count == 0 || b->blockBytes - kBlockSlack - b->used[b->current] < bytes)
        return CarveBytesInNextBlock(b, bytes);
    unsigned char *at = b->start[b->current] + b->used[b->current];
    b->used[b->current] += bytes;
    return at;
}

// Gives back the last n bytes of the chunk carved last.
inline void ReturnBytes(Blocks *b, size_t n)
{
    b->used[b->current] -= n;
}

// Forgets every chunk; the blocks stay, to be filled again.
void RewindBlocks(Blocks *b);

// Gives every block back.
void FreeBlocks(Blocks *b);
