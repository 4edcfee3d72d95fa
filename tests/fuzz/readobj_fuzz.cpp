// Fuzz target: one object file through the reader and tag creation, then
// gathered, sorted and released. Every revision is read (-r): revision 9
// takes the same path either way. The sites of the nodes are checked on
// every object read; the tags are made with -m for inputs of odd length
// (trailing bytes are never read, so the fuzzer flips it freely). Each
// object is read a second time with its uses (-u), which must end the same
// way, and its uses are checked, sorted and released.
#include <climits>
#include <cstdlib>
#include <cstring>

#include "fuzz_support.h"
#include "object/nodesites.h"
#include "object/objtables.h"
#include "object/readobj.h"
#include "tags/createctags.h"
#include "tags/ctag.h"
#include "uses/createuses.h"
#include "uses/useset.h"

namespace {

// A site is a file node of the table, the file's own site is itself, and a
// call line is never below 0.
void CheckNodeSites()
{
    if (!FindNodeSites())
        return;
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

// Every use is a line of the tags format: a name without white space, a
// file name, a line number of 0 or more, the kind r.
void CheckUses()
{
    static char line[kMaxCtagLineLen + 8];
    for (size_t i = 0; i < numUses; ++i) {
        size_t len = FormatUse(i, line);
        line[len] = 0;
        const char *tab = strchr(line, '\t');
        if (!tab || tab == line || len < 8 || strcmp(line + len - 4, ";\"\tr") != 0)
            abort();
        // The line number: digits after a tab, within a signed LONG.
        size_t start = len - 4;
        while (start > 0 && line[start - 1] >= '0' && line[start - 1] <= '9')
            --start;
        if (start == len - 4 || len - 4 - start > 10 || line[start - 1] != '\t' ||
            strtoll(line + start, nullptr, 10) > INT32_MAX)
            abort();
        for (const char *p = line; p < tab; ++p)
            if (*p <= ' ' || *p > '~')
                abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FILE *f = OpenInput(data, size);
    if (!f)
        return 0;
    // Without -r: what reads within revision 9's limits reads the same way
    // with -r, whose tables have none.
    const char *bounded = ReadObjFile(f, false);
    rewind(f);
    const char *err = ReadObjFile(f, true);
    if (!bounded && err)
        abort();
    if (!err) {
        CheckNodeSites();
        CreateCtags(size % 2 == 1);
    }
    rewind(f);
    const char *withUses = ReadObjFile(f, true, true);
    if (withUses != err && withUses != kOutOfMemory)
        abort();
    if (!withUses && CreateUses() == nullptr && SortUses() == nullptr)
        CheckUses();
    fclose(f);
    ClearUses();
    SortAndClearCtags();
    return 0;
}
