#include "tags/createctags.h"

#include <cstring>

#include "object/objtables.h"
#include "tags/ctagset.h"
#include "tags/filenames.h"
#include "tags/hashes.h"
#include "tags/tagline.h"

namespace {

char KindLetter(const Symbol &sym)
{
    if (sym.sectionId == -1)
        return 'd';
    uint8_t type = sections[sym.sectionId].type;
    return type == kSectRomx || type == kSectRom0 ? 'f' : 'v';
}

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
        info.sum = HashDJB2(nodes[i].name, len, 0);
        info.power = DJB2Power(len);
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
    unsigned h = HashDJB2(sym.name, static_cast<size_t>(f.nameLen));
    h = (h * 33 + '\t') * file.power + file.sum;
    f.bucket = HashDJB2(rest, static_cast<size_t>(end - rest), h);
    return f;
}

}  // namespace

const char *CreateCtags()
{
    if (const char *err = PrepareFileNodes())
        return err;
    ReserveCtags(static_cast<size_t>(numSymbols));
    CtagFields batch[kCtagBatch];
    int pending = 0;
    for (int32_t i = 0; i < numSymbols; ++i) {
        const Symbol &sym = symbols[i];
        if (sym.type == kSymImport)
            continue;
        if (nodes[sym.nodeId].type != kNodeFile)
            continue;
        batch[pending++] = MakeFields(sym);
        if (pending == kCtagBatch) {
            if (const char *err = AddCtagFields(batch, pending))
                return err;
            pending = 0;
        }
    }
    return AddCtagFields(batch, pending);
}
