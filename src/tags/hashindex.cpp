/*
 * Moves the index into a larger table using the slots alone, and gives up the old table only once
 * the new one is filled.
 */
#include "tags/hashindex.h"

#include <cstdlib>
#include <cstring>

#include "platform/platform.h"

bool GrowIndex(HashIndex *index, size_t more)
{
    size_t want = 2 * (index->count + more);
    int bits = index->slots ? index->bits + 1 : 10;
    // At most half full: 512 ids and one more want 1026 slots, so 11 bits.
    while ((size_t{1} << bits) < want)
        ++bits;
    const size_t mask = (size_t{1} << bits) - 1;
    auto *grown = static_cast<uint64_t *>(AllocLarge((mask + 1) * sizeof(uint64_t)));
    if (!grown)
        return false;
    // AllocLarge may return a used block, and probing ends only at a zero slot.
    memset(grown, 0, (mask + 1) * sizeof(uint64_t));
    if (index->slots) {
        // Old slots come in home order, so the new ones fill nearly in order.
        for (size_t s = 0; s < (size_t{1} << index->bits); ++s) {
            if (!index->slots[s])
                continue;
            size_t at = IndexHome(index->slots[s], bits);
            while (grown[at])
                at = (at + 1) & mask;
            grown[at] = index->slots[s];
        }
        free(index->slots);
    }
    index->slots = grown;
    index->bits = bits;
    return true;
}

void FreeIndex(HashIndex *index)
{
    // With slots null again, the next ReserveIndex starts a new table.
    free(index->slots);
    *index = HashIndex{};
}
