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

// Room for bytes (at most blockBytes - kBlockSlack) in the current block,
// or at the start of the next one. None when no memory is left.
void *CarveBytes(Blocks *b, size_t bytes);

// Gives back the last n bytes of the chunk carved last.
void ReturnBytes(Blocks *b, size_t n);

// Forgets every chunk; the blocks stay, to be filled again.
void RewindBlocks(Blocks *b);

// Gives every block back.
void FreeBlocks(Blocks *b);
