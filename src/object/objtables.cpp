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

namespace {

size_t nodesCap, symbolsCap, sectionsCap, objUsesCap;

template <typename T>
T *NewEntry(T **table, size_t *cap, int32_t i)
{
    const auto at = static_cast<size_t>(i);
    if (!GrowArray(table, at, cap))
        return nullptr;
    (*table)[at] = T{};
    return &(*table)[at];
}

template <typename T>
void FreeTable(T **table, size_t *cap)
{
    free(*table);
    *table = nullptr;
    *cap = 0;
}

}  // namespace

FileNode *NewNode(int32_t i)
{
    return NewEntry(&nodes, &nodesCap, i);
}

Symbol *NewSymbol(int32_t i)
{
    return NewEntry(&symbols, &symbolsCap, i);
}

Section *NewSection(int32_t i)
{
    return NewEntry(&sections, &sectionsCap, i);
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
    if (!GrowArray(&objUses, numObjUses, &objUsesCap))
        return false;
    objUses[numObjUses++] = {nodeId, lineNo, symbolId};
    return true;
}
