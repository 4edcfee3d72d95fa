/*
 * Turns the symbols of the loaded object into tag fields and hands them to the tag set in batches.
 * CreateCtags first interns the names of the file nodes, then walks the symbols, settles a file
 * node and line for those it keeps, and fills the batch through MakeFields. The table of file
 * nodes outlives the call, which is what lets FileIdOfNode answer afterwards.
 */
#include "tags/createctags.h"

#include <cstring>

#include "common/growarray.h"
#include "common/outofmemory.h"
#include "object/nodesites.h"
#include "object/objtables.h"
#include "tags/ctagset.h"
#include "tags/filenames.h"
#include "tags/tagline.h"

namespace {

char KindLetter(const Symbol &sym)
{
    // -1 is no index into sections, so it must be caught before the lookup below.
    if (sym.sectionId == -1)
        return 'd';
    uint8_t type = sections[sym.sectionId].type;
    return type == kSectRomx || type == kSectRom0 ? 'f' : 'v';
}

// Per file node of the object: its file name's id, and what its name adds
// to a line's bucket.
struct FileNodeInfo {
    uint32_t fileId;
    CtagFileHash hash;
};
// Indexed by node number. Entries of nodes that are not files are left unset, so only file nodes
// may be looked up.
FileNodeInfo *fileNodes;
size_t fileNodesCap;

const char *PrepareFileNodes()
{
    if (!ReserveArray(&fileNodes, static_cast<size_t>(numNodes), &fileNodesCap))
        return kOutOfMemory;
    for (int32_t i = 0; i < numNodes; ++i) {
        if (nodes[i].type != kNodeFile)
            continue;
        size_t len = strlen(nodes[i].name);
        FileNodeInfo &info = fileNodes[i];
        if (const char *err = InternFileName(nodes[i].name, len, &info.fileId))
            return err;
        // Hashed once per file node, so that MakeFields need not do it again for each symbol.
        info.hash = HashCtagFile(nodes[i].name, len);
    }
    return nullptr;
}

// The symbol's line as fields, with its bucket, at that file node and line.
CtagFields MakeFields(const Symbol &sym, int32_t fileNode, int32_t lineNo)
{
    const FileNodeInfo &file = fileNodes[fileNode];
    CtagFields f;
    f.name = sym.name;
    f.nameLen = sym.nameLen;
    f.fileId = file.fileId;
    f.lineNo = lineNo;
    f.kind = KindLetter(sym);
    f.bucket = CtagFieldsBucket(f, file.hash);
    return f;
}

}  // namespace

uint32_t FileIdOfNode(int32_t i)
{
    return fileNodes[i].fileId;
}

const char *CreateCtags(bool macroSymbols)
{
    if (const char *err = PrepareFileNodes())
        return err;
    if (macroSymbols && !FindNodeSites())
        return kOutOfMemory;
    ReserveCtags(static_cast<size_t>(numSymbols));
    CtagFields batch[kCtagBatch];
    int pending = 0;
    for (int32_t i = 0; i < numSymbols; ++i) {
        const Symbol &sym = symbols[i];
        if (sym.type == kSymImport)
            continue;
        int32_t fileNode = sym.nodeId;
        int32_t lineNo = sym.lineNo;
        if (nodes[fileNode].type != kNodeFile) {
            if (!macroSymbols)
                continue;
            const NodeSite &site = nodeSites[fileNode];
            if (site.fileNode < 0)
                continue;
            fileNode = site.fileNode;
            // A negative callLine leaves the symbol's own line number in place.
            if (site.callLine >= 0)
                lineNo = site.callLine;
        }
        batch[pending++] = MakeFields(sym, fileNode, lineNo);
        if (pending == kCtagBatch) {
            if (const char *err = AddCtagFields(batch, pending))
                return err;
            pending = 0;
        }
    }
    // Hands over what is left after the last full batch, which may be nothing.
    return AddCtagFields(batch, pending);
}
