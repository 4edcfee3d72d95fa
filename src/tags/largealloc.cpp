#include "tags/largealloc.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace {

constexpr size_t kHugePage = size_t{2} << 20;

// Blocks of a huge page or more are whole huge pages.
size_t Rounded(size_t bytes)
{
    return bytes < kHugePage ? bytes : (bytes + kHugePage - 1) & ~(kHugePage - 1);
}

// The two largest blocks given back, with their rounded sizes.
struct Kept {
    void *block;
    size_t bytes;
};
Kept kept[2];

// The smallest kept block that holds bytes, taken out of the cache, or none.
void *TakeKept(size_t bytes)
{
    size_t rounded = Rounded(bytes);
    Kept *best = nullptr;
    for (Kept &k : kept)
        if (k.block && k.bytes >= rounded && (!best || k.bytes < best->bytes))
            best = &k;
    if (!best)
        return nullptr;
    void *p = best->block;
    *best = {nullptr, 0};
    return p;
}

}  // namespace

// Below this a request is left to malloc, and a block given back is freed.
// From it on a kept block serves when there is one, since its pages are
// there already: a small run's index, say, becomes its sort array.
constexpr size_t kKeptMin = size_t{64} << 10;

void *AllocLarge(size_t bytes)
{
    if (bytes >= kKeptMin)
        if (void *p = TakeKept(bytes))
            return p;
    if (bytes < kHugePage)
        return malloc(bytes);
    size_t rounded = Rounded(bytes);
    void *p = aligned_alloc(kHugePage, rounded);
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    if (p)
        madvise(p, rounded, MADV_HUGEPAGE);
#endif
    return p;
}

void *AllocLargeZeroed(size_t bytes)
{
    if (bytes < kHugePage) {
        if (bytes >= kKeptMin)
            if (void *p = TakeKept(bytes))
                return memset(p, 0, bytes);
        return calloc(1, bytes);
    }
    // Clearing memory that is already there costs little next to a page
    // fault, and a block on huge pages takes a fault per 2 MiB instead of
    // one per 4 KiB: clear it rather than take calloc's fresh pages.
    void *p = AllocLarge(bytes);
    return p ? memset(p, 0, bytes) : nullptr;
}

void FreeLarge(void *block, size_t bytes)
{
    if (!block)
        return;
    if (bytes < kKeptMin) {
        free(block);
        return;
    }
    // A reused block may be larger than asked for; keeping the smaller
    // size only makes later reuse more cautious.
    Kept *smallest = &kept[0];
    for (Kept &k : kept)
        if (!k.block || (smallest->block && k.bytes < smallest->bytes))
            smallest = &k;
    size_t rounded = Rounded(bytes);
    if (smallest->block && smallest->bytes >= rounded) {
        free(block);
        return;
    }
    free(smallest->block);
    *smallest = {block, rounded};
}

void ReleaseLargeCache()
{
    for (Kept &k : kept) {
        free(k.block);
        k = {nullptr, 0};
    }
}
