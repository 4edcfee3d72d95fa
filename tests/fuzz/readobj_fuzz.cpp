// Fuzz target: one object file through the reader and tag creation, then
// gathered, sorted and released. Every revision is read (-r): revision 9
// takes the same path either way. The sites of the nodes are checked on
// every object read; the tags are made with -m for inputs of odd length
// (trailing bytes are never read, so the fuzzer flips it freely).
#include <cstdlib>

#include "fuzz_support.h"
#include "object/nodesites.h"
#include "object/objtables.h"
#include "object/readobj.h"
#include "tags/createctags.h"

namespace {

// A site is a file node of the table, the file's own site is itself, and a
// call line is never below 0.
void CheckNodeSites()
{
    FindNodeSites();
    for (int32_t i = 0; i < numNodes; ++i) {
        const NodeSite &site = nodeSites[i];
        if (site.fileNode < -1 || site.fileNode >= numNodes || site.callLine < -1)
            abort();
        if (site.fileNode >= 0 && nodes[site.fileNode].type != kNodeFile)
            abort();
        if (nodes[i].type == kNodeFile && (site.fileNode != i || site.callLine != -1))
            abort();
        if (nodes[i].type == kNodeRept && site.fileNode >= 0 && nodes[i].parentId >= 0 &&
            nodes[i].parentId < numNodes && (nodeSites[nodes[i].parentId].fileNode != site.fileNode ||
                                             nodeSites[nodes[i].parentId].callLine != site.callLine))
            abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FILE *f = OpenInput(data, size);
    if (!f)
        return 0;
    if (!ReadObjFile(f, true)) {
        CheckNodeSites();
        CreateCtags(size % 2 == 1);
    }
    fclose(f);
    SortAndClearCtags();
    return 0;
}
