#include "tags/createctags.h"

#include <cstring>

#include "object/objtables.h"
#include "tags/ctagset.h"
#include "tags/filenames.h"

namespace {

char KindLetter(const Symbol &sym)
{
    if (sym.sectionId == -1)
        return 'd';
    uint8_t type = sections[sym.sectionId].type;
    return type == kSectRomx || type == kSectRom0 ? 'f' : 'v';
}

// Lines are made a batch at a time: their places in the set's index are
// prefetched together before they are added.
constexpr int kBatch = 32;

// Per file node of the object: its file name's id, and what its name adds
// to a line's DJB2. DJB2 is h = h * 33 + c a character, so for a file name
// F, h(X F) = h(X) * 33^|F| + g(F), with g the same hash started from 0.
// Worked out once per node, this leaves only the symbol name and the line
// number to hash per line.
struct FileNodeInfo {
    uint32_t fileId;
    unsigned power;  // 33^|F|, modulo 256
    unsigned sum;    // g(F), modulo 256
};
FileNodeInfo fileNodes[kMaxTableEntries];

const char *PrepareFileNodes()
{
    for (int32_t i = 0; i < numNodes; ++i) {
        if (nodes[i].type != kNodeFile)
            continue;
        size_t len = strlen(nodes[i].name);
        FileNodeInfo &info = fileNodes[i];
        if (const char *err = InternFileName(nodes[i].name, len, &info.fileId))
            return err;
        info.sum = HashDJB2Low8(0, nodes[i].name, len);
        // 33^k is 1 + 32k modulo 256 (the bucket is all that is needed).
        info.power = (1 + 32 * static_cast<unsigned>(len)) & 0xFFu;
    }
    return nullptr;
}

// The symbol's line as fields, with its bucket.
CtagFields MakeFields(const Symbol &sym)
{
    const FileNodeInfo &file = fileNodes[sym.nodeId];
    CtagFields f;
    f.name = sym.name;
    f.nameLen = sym.nameLen;
    f.fileId = file.fileId;
    f.lineNo = sym.lineNo;
    f.kind = KindLetter(sym);

    // The line's DJB2: NAME \t FILE \t LINE ;" \t KIND.
    char rest[16];
    char *end = FormatCtagEnd(rest, sym.lineNo, f.kind);
    unsigned h = HashDJB2Low8(5381, sym.name, static_cast<size_t>(f.nameLen));
    h = (h * 33 + '\t') * file.power + file.sum;
    f.bucket = HashDJB2Low8(h, rest, static_cast<size_t>(end - rest));
    return f;
}

const char *AddBatch(const CtagFields *batch, int count)
{
    uint64_t hashes[kBatch];
    for (int k = 0; k < count; ++k)
        hashes[k] = HashCtagFields(batch[k]);
    PrefetchCtags(hashes, count);
    for (int k = 0; k < count; ++k)
        if (const char *err = AddCtagFields(batch[k], hashes[k]))
            return err;
    return nullptr;
}

}  // namespace

const char *CreateCtags()
{
    if (const char *err = PrepareFileNodes())
        return err;
    ReserveCtags(static_cast<size_t>(numSymbols));
    CtagFields batch[kBatch];
    int pending = 0;
    for (int32_t i = 0; i < numSymbols; ++i) {
        const Symbol &sym = symbols[i];
        if (sym.type == kSymImport)
            continue;
        if (nodes[sym.nodeId].type != kNodeFile)
            continue;
        batch[pending++] = MakeFields(sym);
        if (pending == kBatch) {
            if (const char *err = AddBatch(batch, pending))
                return err;
            pending = 0;
        }
    }
    return AddBatch(batch, pending);
}
