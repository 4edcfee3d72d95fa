#include "object/readobj.h"

#include <cstdio>
#include <cstring>

#include "object/namecheck.h"
#include "object/objstream.h"
#include "object/objtables.h"
#include "object/revisions.h"
#include "object/stringpool.h"
#include "platform/platform.h"

namespace {

// Seen as the first four bytes of every object file this tool reads.
constexpr char kMagic[4] = {'R', 'G', 'B', '9'};

// Sets *revision to the traits of the file's revision.
const char *ReadHeader(ObjStream *f, bool laterRevisions, const Revision **revision)
{
    for (char expected : kMagic)
        if (ReadByte(f) != static_cast<unsigned char>(expected))
            return "Invalid magic number";
    rev = ReadLong(f);
    numSymbols = ReadLong(f);
    numSections = ReadLong(f);
    *revision = FindRevision(rev, laterRevisions);
    if (!*revision)
        return "Invalid revision number";
    numNodes = ReadLong(f);
    if (numNodes < 0)
        return "Invalid number of nodes";
    if (numNodes > kMaxTableEntries)
        return "Number of nodes too large";
    return nullptr;
}

// A node's type from its byte: 0, 1 or 2, once a quiet bit is dropped where
// the revision has one. Returns false for any other byte and at the end of
// the file.
bool DecodeNodeType(int byte, const Revision &revision, uint8_t *type)
{
    if (byte == EOF)
        return false;
    unsigned b = static_cast<unsigned>(byte) & (revision.quietNodes ? 0x7Fu : 0xFFu);
    if (b > kNodeMacro)
        return false;
    *type = static_cast<uint8_t>(b);
    return true;
}

const char *ReadNodes(ObjStream *f, const Revision &revision)
{
    ClearNodes();
    // The file lists the nodes from the highest index down.
    for (int32_t i = numNodes - 1; i >= 0; --i) {
        FileNode &node = nodes[i];
        node.parentId = ReadLong(f);
        node.parentLine = ReadLong(f);
        if (!DecodeNodeType(ReadByte(f), revision, &node.type))
            return "Invalid node type";
        if (node.type == kNodeFile || node.type == kNodeMacro) {
            node.name = ReadStr(f);
            if (!node.name)
                return "Error reading node name";
            if (node.type == kNodeMacro && revision.filesTypedAsMacros && !strstr(node.name, "::"))
                node.type = kNodeFile;
            if (node.type == kNodeFile && CheckFilename(node.name))
                return "Invalid filename";
        } else {
            node.reptDepth = ReadLong(f);
            // The iteration counts are not needed. Stop at the end of the
            // file so that a bogus depth cannot keep the loop going; the next
            // record then fails on its own.
            for (int32_t k = 0; k < node.reptDepth && !StreamEnded(f); ++k)
                ReadLong(f);
        }
    }
    return nullptr;
}

const char *ReadSymbols(ObjStream *f)
{
    if (numSymbols < 0)
        return "Invalid number of symbols";
    if (numSymbols > kMaxTableEntries)
        return "Number of symbols too large";
    ClearSymbols();
    for (int32_t i = 0; i < numSymbols; ++i) {
        Symbol &sym = symbols[i];
        size_t nameLen;
        sym.name = ReadStr(f, &nameLen);
        if (!sym.name)
            return "Error reading symbol name";
        sym.nameLen = static_cast<int32_t>(nameLen);
        sym.type = static_cast<uint8_t>(ReadByte(f));
        if (sym.type > kSymExport)
            return "Invalid symbol type";
        if (sym.type == kSymImport)
            continue;
        sym.nodeId = ReadLong(f);
        sym.lineNo = ReadLong(f);
        sym.sectionId = ReadLong(f);
        sym.value = ReadLong(f);
        if (sym.nodeId < 0 || sym.nodeId >= numNodes)
            return "Invalid symbol node ID";
        if (sym.lineNo < 0)
            return "Invalid symbol line number";
        if (CheckIdentifier(sym.name, nameLen))
            return "Invalid symbol name";
        // Checked against the section count as read: its own checks come later.
        if (sym.sectionId < -1 || sym.sectionId >= numSections)
            return "Invalid symbol section ID";
    }
    return nullptr;
}

// The type byte holds the section type in bits 0-2 and may carry one
// modifier flag (bit 6 for FRAGMENT, bit 7 for UNION). Returns false for any
// other byte, the end-of-file value included.
bool DecodeSectionType(int byte, uint8_t *type)
{
    if (byte == EOF)
        return false;
    unsigned b = static_cast<unsigned>(byte) & 0xFFu;
    if ((b & 0x3Fu) > 7 || (b & 0xC0u) == 0xC0u)
        return false;
    *type = static_cast<uint8_t>(b & 0x07u);
    return true;
}

const char *SkipPatches(ObjStream *f, Section &sect)
{
    sect.numPatches = ReadLong(f);
    if (StreamEnded(f))
        return "End-of-file in patch data";
    for (int32_t p = 0; p < sect.numPatches; ++p) {
        for (int k = 0; k < 5; ++k)
            ReadLong(f);
        ReadByte(f);
        int32_t exprLen = ReadLong(f);
        if (StreamEnded(f) || SkipFileBytes(f, exprLen))
            return "End-of-file in patch data";
    }
    return nullptr;
}

const char *ReadSections(ObjStream *f, const Revision &revision)
{
    if (numSections < 0)
        return "Invalid number of sections";
    if (numSections > kMaxTableEntries)
        return "Number of sections too large";
    ClearSections();
    for (int32_t j = 0; j < numSections; ++j) {
        Section &sect = sections[j];
        sect.name = ReadStr(f);
        if (!sect.name)
            return "Error reading section name";
        if (revision.sectionSource) {
            ReadLong(f);  // node id
            ReadLong(f);  // line
        }
        sect.size = ReadLong(f);
        if (!DecodeSectionType(ReadByte(f), &sect.type))
            return "Invalid section type";
        sect.org = ReadLong(f);
        sect.bank = ReadLong(f);
        sect.align = static_cast<uint8_t>(ReadByte(f));
        sect.alignOfs = ReadLong(f);
        if (sect.type != kSectRomx && sect.type != kSectRom0)
            continue;
        if (SkipFileBytes(f, sect.size))
            return "End-of-file in section data";
        if (const char *err = SkipPatches(f, sect))
            return err;
    }
    return nullptr;
}

}  // namespace

const char *ReadObjFile(FILE *file, bool laterRevisions)
{
    error_ReadStr = nullptr;
    ResetStringPool();
    static ObjStream stream;
    ObjStream *f = &stream;
    OpenObjStream(f, file);
    const Revision *revision = nullptr;
    const char *err = ReadHeader(f, laterRevisions, &revision);
    if (!err)
        err = ReadNodes(f, *revision);
    if (!err)
        err = ReadSymbols(f);
    if (!err)
        err = ReadSections(f, *revision);
    // Whatever follows the last section is never read.
    if (!err && ferror(file))
        err = "File reading error";
    return err;
}

const char *ReadObj(const char *path, bool laterRevisions)
{
    FILE *f = OpenForReading(path);
    if (!f) {
        error_ReadStr = nullptr;
        return "Unable to open file";
    }
    // The reader buffers for itself.
    setvbuf(f, nullptr, _IONBF, 0);
    const char *err = ReadObjFile(f, laterRevisions);
    fclose(f);
    return err;
}

size_t MaxLinesOfObj(const char *path, bool laterRevisions)
{
    // Magic, revision, then the symbol count, in the reader's own layout.
    unsigned char head[12];
    int64_t size;
    if (!PeekRegularFile(path, head, sizeof head, &size) || memcmp(head, kMagic, sizeof kMagic) != 0 ||
        !FindRevision(DecodeLong(head + 4), laterRevisions))
        return 0;
    int32_t count = DecodeLong(head + 8);
    if (count <= 0 || count > kMaxTableEntries)
        return 0;
    // A name of one character and its zero byte, the type and four LONGs.
    constexpr int64_t kMinDefinedSymbol = 19;
    int64_t bySize = size / kMinDefinedSymbol;
    return static_cast<size_t>(count < bySize ? count : bySize);
}
