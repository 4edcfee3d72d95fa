#include "object/objtables.h"

#include <cstring>

#if defined(__linux__)
#include <sys/mman.h>
#endif

int32_t rev;
int32_t numNodes;
int32_t numSymbols;
int32_t numSections;

// Each table starts a huge page of its own (see ClearTable).
constexpr size_t kHugePage = size_t{2} << 20;
alignas(kHugePage) FileNode nodes[kMaxTableEntries];
alignas(kHugePage) Symbol symbols[kMaxTableEntries];
alignas(kHugePage) Section sections[kMaxTableEntries];

namespace {

// Whether each table has been touched yet.
bool nodesUsed, symbolsUsed, sectionsUsed;

template <typename Entry>
void ClearTable(Entry *table, bool *used, int32_t count)
{
    size_t bytes = sizeof(Entry) * static_cast<size_t>(count);
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    // A table that its first file fills with hundreds of kilobytes goes on
    // a huge page: one page fault instead of one per 4 KiB. Only before the
    // first touch, since pages already there keep their size.
    constexpr size_t kWorthIt = size_t{256} << 10;
    if (!*used && bytes >= kWorthIt)
        madvise(table, sizeof(Entry) * kMaxTableEntries, MADV_HUGEPAGE);
#endif
    if (count > 0)
        *used = true;
    memset(table, 0, bytes);
}

}  // namespace

void ClearNodes()
{
    ClearTable(nodes, &nodesUsed, numNodes);
}

void ClearSymbols()
{
    ClearTable(symbols, &symbolsUsed, numSymbols);
}

void ClearSections()
{
    ClearTable(sections, &sectionsUsed, numSections);
}
