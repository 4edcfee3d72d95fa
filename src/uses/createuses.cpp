#include "uses/createuses.h"

#include <cstdint>
#include <cstring>

#include "common/growarray.h"
#include "common/outofmemory.h"
#include "object/namecheck.h"
#include "object/nodesites.h"
#include "object/objtables.h"
#include "tags/createctags.h"
#include "uses/useset.h"

namespace {

// The stored name of each symbol of the object that a use has named, made
// once per object: known[i].stamp == objectStamp once symbol i's is known.
constexpr uint32_t kUnsoundName = UINT32_MAX;
struct Known {
    uint32_t stamp;
    uint32_t copy;
};
Known *known;  // as many as the largest symbol table so far
size_t knownCap;
uint32_t objectStamp;

// The stored name of symbol i, or kUnsoundName for a name that a defined
// symbol could not have (the reader checked the names of defined symbols,
// not of imported ones).
const char *NameOf(int32_t i, uint32_t *copy)
{
    Known &k = known[i];
    if (k.stamp != objectStamp) {
        const Symbol &sym = symbols[i];
        const auto len = static_cast<size_t>(sym.nameLen);
        k.copy = kUnsoundName;
        if (sym.type != kSymImport || !CheckIdentifier(sym.name, len)) {
            if (const char *err = StoreUseName(sym.name, len, &k.copy))
                return err;
        }
        k.stamp = objectStamp;
    }
    *copy = k.copy;
    return nullptr;
}

}  // namespace

const char *CreateUses(bool sitesFound)
{
    if (numObjUses == 0)
        return nullptr;
    if (!sitesFound && !FindNodeSites())
        return kOutOfMemory;
    // Entries added here are zero: known for no object yet.
    if (!FitArray(&known, static_cast<size_t>(numSymbols), &knownCap))
        return kOutOfMemory;
    if (++objectStamp == 0) {
        memset(static_cast<void *>(known), 0, sizeof(Known) * knownCap);
        objectStamp = 1;
    }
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
        uint32_t copy;
        if (const char *err = NameOf(use.symbolId, &copy))
            return err;
        if (copy == kUnsoundName)
            continue;
        if (const char *err = AddUse(copy, FileIdOfNode(site.fileNode), lineNo))
            return err;
    }
    return nullptr;
}
