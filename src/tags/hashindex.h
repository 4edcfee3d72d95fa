// An index from 64-bit hashes to entry ids: open addressing with linear
// probing, at most half full. A slot holds the top 32 bits of the entry's
// hash beside its id + 1 (0 = empty); the top bits of the hash also pick
// the home slot, so the index grows without looking at an entry, and most
// mismatches are settled without touching one.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/hints.h"

struct HashIndex {
    uint64_t *slots;  // none before the first Reserve
    int bits;         // 1 << bits slots
    size_t count;     // ids held
};

constexpr uint64_t kIndexTagMask = 0xFFFFFFFF00000000ull;

inline size_t IndexHome(uint64_t hashOrSlot, int bits)
{
    return static_cast<size_t>(hashOrSlot >> (64 - bits));
}

// ReserveIndex when the index must grow.
bool GrowIndex(HashIndex *index, size_t more);

// Room for more ids beyond those held, growing to at least twice the size.
// False when no memory was left; the index is then as it was.
inline bool ReserveIndex(HashIndex *index, size_t more)
{
    if (index->slots && 2 * (index->count + more) <= (size_t{1} << index->bits))
        return true;
    return GrowIndex(index, more);
}

// The id of an entry with this hash that same(id) accepts, or none (false).
// *slot is then the free slot where the hash would go, for AddToIndex
// before any other change to the index.
template <typename Same>
bool FindInIndex(const HashIndex *index, uint64_t hash, Same same, uint32_t *id, size_t *slot)
{
    const size_t mask = (size_t{1} << index->bits) - 1;
    size_t at = IndexHome(hash, index->bits);
    for (; index->slots[at]; at = (at + 1) & mask) {
        uint64_t s = index->slots[at];
        if ((s & kIndexTagMask) == (hash & kIndexTagMask) && same(static_cast<uint32_t>(s - 1))) {
            *id = static_cast<uint32_t>(s - 1);
            return true;
        }
    }
    *slot = at;
    return false;
}

inline void AddToIndex(HashIndex *index, uint64_t hash, uint32_t id, size_t slot)
{
    index->slots[slot] = (hash & kIndexTagMask) | (uint64_t{id} + 1);
    ++index->count;
}

// Fetches the home slot of a hash ahead of its use.
inline void PrefetchIndex(const HashIndex *index, uint64_t hash)
{
    Prefetch(&index->slots[IndexHome(hash, index->bits)]);
}

// Whether the home slot of a hash holds an id whose hash may match (*id),
// an entry worth fetching ahead.
inline bool HomeHolds(const HashIndex *index, uint64_t hash, uint32_t *id)
{
    uint64_t s = index->slots[IndexHome(hash, index->bits)];
    *id = static_cast<uint32_t>(s - 1);
    return s && (s & kIndexTagMask) == (hash & kIndexTagMask);
}

void FreeIndex(HashIndex *index);
