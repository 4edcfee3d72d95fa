#include "object/objtables.h"

#include <cstring>

int32_t rev;
int32_t numNodes;
int32_t numSymbols;
int32_t numSections;

FileNode nodes[kMaxTableEntries];
Symbol symbols[kMaxTableEntries];
Section sections[kMaxTableEntries];

void ClearNodes()
{
    memset(nodes, 0, sizeof(FileNode) * static_cast<size_t>(numNodes));
}

void ClearSymbols()
{
    memset(symbols, 0, sizeof(Symbol) * static_cast<size_t>(numSymbols));
}

void ClearSections()
{
    memset(sections, 0, sizeof(Section) * static_cast<size_t>(numSections));
}
