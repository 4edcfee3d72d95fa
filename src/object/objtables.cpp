/*
 * Storage for the object file tables, each a pointer with a separate count and capacity. Growing
 * or reserving changes only the pointer and capacity; apart from AddObjUse, setting the count is
 * the caller's part.
 */
#include "object/objtables.h"

#include <cstdlib>
#include <cstring>

#include "common/growarray.h"

int32_t rev;
int32_t numNodes;
int32_t numSymbols;
int32_t numSections;

FileNode *nodes;
Symbol *symbols;
Section *sections;

ObjUse *objUses;
size_t numObjUses;

size_t nodesCap, symbolsCap, sectionsCap;

namespace {

size_t objUsesCap;

// Pointer and capacity are cleared together: with a capacity of 0, the next NewNode(0) finds 0 >=
// 0 and grows the table before writing to it.
template <typename T>
void FreeTable(T **table, size_t *cap)
{
    free(*table);
    *table = nullptr;
    *cap = 0;
}

}  // namespace

bool GrowNodes(int32_t i)
{
    return GrowArray(&nodes, static_cast<size_t>(i), &nodesCap);
}

bool GrowSymbols(int32_t i)
{
    return GrowArray(&symbols, static_cast<size_t>(i), &symbolsCap);
}

bool GrowSections(int32_t i)
{
    return GrowArray(&sections, static_cast<size_t>(i), &sectionsCap);
}

bool ReserveNodes(size_t count)
{
    return ReserveArray(&nodes, count, &nodesCap);
}

bool ReserveSymbols(size_t count)
{
    return ReserveArray(&symbols, count, &symbolsCap);
}

void FreeObjTables()
{
    FreeTable(&nodes, &nodesCap);
    FreeTable(&symbols, &symbolsCap);
    FreeTable(&sections, &sectionsCap);
    FreeTable(&objUses, &objUsesCap);
    numNodes = numSymbols = numSections = 0;
    numObjUses = 0;
}

bool AddObjUse(int32_t nodeId, int32_t lineNo, int32_t symbolId)
{
    // Room is made before the count moves, so a failure leaves numObjUses as it was.
    if (!GrowArray(&objUses, numObjUses, &objUsesCap))
        return false;
    objUses[numObjUses++] = {nodeId, lineNo, symbolId};
    return true;
}
