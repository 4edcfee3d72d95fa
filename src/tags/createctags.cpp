#include "tags/createctags.h"

#include <cstring>

#include "object/objtables.h"
#include "object/stringpool.h"
#include "tags/ctagset.h"

namespace {

char KindLetter(const Symbol &sym)
{
    if (sym.sectionId == -1)
        return 'd';
    uint8_t type = sections[sym.sectionId].type;
    return type == kSectRomx || type == kSectRom0 ? 'f' : 'v';
}

// Writes the decimal digits of a line number (never negative: the reader
// rejects those) and returns the end.
char *FormatLineNo(char *p, int32_t lineNo)
{
    char digits[10];
    int n = 0;
    auto v = static_cast<uint32_t>(lineNo);
    do {
        digits[n++] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v);
    while (n)
        *p++ = digits[--n];
    return p;
}

// Lines are made a batch at a time: their places in the set's index are
// prefetched together before they are added.
constexpr int kBatch = 32;

struct PendingLine {
    char text[2 * kMaxStrLen + 32];  // "%s\t%s\t%d;\"\t%s"
    int32_t len;
    int32_t nameLen;
    uint64_t hash;
    unsigned bucket;
};

// DJB2 is h = h * 33 + c a character, so the hash of a line can be built
// from its parts: for a file name F, h(X F) = h(X) * 33^|F| + g(F), with g
// the same hash started from 0. Worked out once per file node, this leaves
// only the symbol name and the line number to hash per line.
struct FileHash {
    uint32_t power;  // 33^|F|
    uint32_t sum;    // g(F)
};
FileHash fileHashes[kMaxTableEntries];

void HashFileNodes()
{
    for (int32_t i = 0; i < numNodes; ++i) {
        if (nodes[i].type != kNodeFile)
            continue;
        size_t len = strlen(nodes[i].name);
        FileHash fh = {1, HashDJB2Bytes(0, nodes[i].name, len)};
        for (size_t k = 0; k < len; ++k)
            fh.power *= 33;
        fileHashes[i] = fh;
    }
}

// Formats the symbol's line by hand, since this runs once per symbol, and
// works out its bucket.
void FormatLine(const Symbol &sym, PendingLine *out)
{
    const FileNode &node = nodes[sym.nodeId];
    size_t nameLen = strlen(sym.name);
    char *p = out->text;
    memcpy(p, sym.name, nameLen);
    p += nameLen;
    *p++ = '\t';
    size_t fileLen = strlen(node.name);
    memcpy(p, node.name, fileLen);
    p += fileLen;
    *p++ = '\t';
    p = FormatLineNo(p, sym.lineNo);
    *p++ = ';';
    *p++ = '"';
    *p++ = '\t';
    *p++ = KindLetter(sym);
    *p = '\0';
    out->len = static_cast<int32_t>(p - out->text);
    out->nameLen = static_cast<int32_t>(nameLen);

    uint32_t h = HashDJB2Bytes(5381, out->text, nameLen + 1);
    h = h * fileHashes[sym.nodeId].power + fileHashes[sym.nodeId].sum;
    const char *rest = out->text + nameLen + 1 + fileLen;
    h = HashDJB2Bytes(h, rest, static_cast<size_t>(p - rest));
    out->bucket = h & 0xFFu;
}

const char *AddBatch(PendingLine *batch, int count)
{
    for (int k = 0; k < count; ++k) {
        batch[k].hash = HashCtagLine(batch[k].text, batch[k].len);
        PrefetchCtag(batch[k].hash);
    }
    for (int k = 0; k < count; ++k)
        if (const char *err =
                AddCtagHashed(batch[k].text, batch[k].len, batch[k].nameLen, batch[k].hash, batch[k].bucket))
            return err;
    return nullptr;
}

}  // namespace

const char *CreateCtags()
{
    static PendingLine batch[kBatch];
    int pending = 0;
    HashFileNodes();
    for (int32_t i = 0; i < numSymbols; ++i) {
        const Symbol &sym = symbols[i];
        if (sym.type == kSymImport)
            continue;
        if (nodes[sym.nodeId].type != kNodeFile)
            continue;
        FormatLine(sym, &batch[pending++]);
        if (pending == kBatch) {
            if (const char *err = AddBatch(batch, pending))
                return err;
            pending = 0;
        }
    }
    return AddBatch(batch, pending);
}
