#include "uses/createuses.h"

#include <cstring>

#include "object/namecheck.h"
#include "object/nodesites.h"
#include "object/objtables.h"
#include "tags/filenames.h"
#include "uses/useset.h"

namespace {

// The file name id of each file node of the object.
uint32_t fileIdOfNode[kMaxTableEntries];

const char *InternFileNodes()
{
    for (int32_t i = 0; i < numNodes; ++i) {
        if (nodes[i].type != kNodeFile)
            continue;
        const char *name = nodes[i].name;
        if (const char *err = InternFileName(name, strlen(name), &fileIdOfNode[i]))
            return err;
    }
    return nullptr;
}

}  // namespace

const char *CreateUses()
{
    if (numObjUses == 0)
        return nullptr;
    if (const char *err = InternFileNodes())
        return err;
    FindNodeSites();
    for (size_t i = 0; i < numObjUses; ++i) {
        const ObjUse &use = objUses[i];
        if (use.nodeId < 0 || use.nodeId >= numNodes || use.symbolId < 0 || use.symbolId >= numSymbols)
            continue;
        const NodeSite &site = nodeSites[use.nodeId];
        if (site.fileNode < 0)
            continue;
        int32_t lineNo = site.callLine >= 0 ? site.callLine : use.lineNo;
        if (lineNo < 0)
            continue;
        const Symbol &sym = symbols[use.symbolId];
        // The reader checked the names of defined symbols, not imported ones.
        if (sym.type == kSymImport && CheckIdentifier(sym.name, static_cast<size_t>(sym.nameLen)))
            continue;
        if (const char *err = AddUse(sym.name, static_cast<size_t>(sym.nameLen), fileIdOfNode[site.fileNode], lineNo))
            return err;
    }
    return nullptr;
}
