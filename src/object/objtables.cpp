#include "object/objtables.h"

#include <cstdlib>
#include <cstring>

#include "common/growarray.h"

int32_t rev;
int32_t numNodes;
int32_t numSymbols;
int32_t numSections;

FileNode nodes[kMaxTableEntries];
Symbol symbols[kMaxTableEntries];
Section sections[kMaxTableEntries];

ObjUse *objUses;
size_t numObjUses;

namespace {

size_t objUsesCap;

}  // namespace

bool AddObjUse(int32_t nodeId, int32_t lineNo, int32_t symbolId)
{
    if (!GrowArray(&objUses, numObjUses, &objUsesCap))
        return false;
    objUses[numObjUses++] = {nodeId, lineNo, symbolId};
    return true;
}

void FreeObjUses()
{
    free(objUses);
    objUses = nullptr;
    numObjUses = objUsesCap = 0;
}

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
