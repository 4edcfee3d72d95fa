#include "object/readobj.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "common/outofmemory.h"
#include "object/namecheck.h"
#include "object/objstream.h"
#include "object/objtables.h"
#include "object/revisions.h"
#include "object/rpn.h"
#include "object/stringpool.h"
#include "platform/platform.h"

namespace {

// The stream of the file being read: one at a time, and its buffer too
// large for the stack.
ObjStream theStream;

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
    if (numNodes > kMaxTableEntries && !laterRevisions)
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

// Room for count records of at least minBytes each, as many as the rest of
// a regular file can hold: a damaged count then costs no more memory than
// the file's own bytes would.
template <typename Reserve>
void ReserveRecords(const ObjStream *f, int32_t count, int64_t minBytes, Reserve reserve)
{
    int64_t left = FileBytesLeft(f);
    if (left > 0 && count > 0)
        reserve(static_cast<size_t>(std::min<int64_t>(count, left / minBytes)));
}

const char *ReadNodes(ObjStream *f, const Revision &revision)
{
    // A node is its parent's id and line, its type, and a name or a depth.
    ReserveRecords(f, numNodes, 10, ReserveNodes);
    // The file lists the nodes from the highest index down: they are read
    // in file order, the table growing as they come, and turned round.
    for (int32_t k = 0; k < numNodes; ++k) {
        FileNode *added = NewNode(k);
        if (!added)
            return kOutOfMemory;
        FileNode &node = *added;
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
            for (int32_t d = 0; d < node.reptDepth && !StreamEnded(f); ++d)
                ReadLong(f);
        }
    }
    std::reverse(nodes, nodes + numNodes);
    return nullptr;
}

const char *ReadSymbols(ObjStream *f, bool laterRevisions)
{
    if (numSymbols < 0)
        return "Invalid number of symbols";
    if (numSymbols > kMaxTableEntries && !laterRevisions)
        return "Number of symbols too large";
    // A symbol is at least its name's zero byte and its type.
    ReserveRecords(f, numSymbols, 2, ReserveSymbols);
    for (int32_t i = 0; i < numSymbols; ++i) {
        Symbol *added = NewSymbol(i);
        if (!added)
            return kOutOfMemory;
        Symbol &sym = *added;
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

enum class ExprRead { kRead, kEnded, kNoMemory };

// Reads an expression of len bytes (none when len is 0 or less), noting
// each symbol it names as a use at the record's node and line. Only as much
// of it is walked as the walk can follow; the rest is skipped.
ExprRead ReadExpression(ObjStream *f, int32_t len, int32_t nodeId, int32_t lineNo)
{
    RpnWalk walk;
    StartRpnWalk(&walk);
    int32_t walked = 0;
    for (; walked < len && !walk.stopped; ++walked) {
        int c = ReadByte(f);
        if (c == EOF)
            return ExprRead::kEnded;
        int32_t symbol;
        if (StepRpnWalk(&walk, static_cast<uint8_t>(c), &symbol) && !AddObjUse(nodeId, lineNo, symbol))
            return ExprRead::kNoMemory;
    }
    return SkipFileBytes(f, len - walked) ? ExprRead::kEnded : ExprRead::kRead;
}

// The fields of a patch or an assertion before its expression; returns
// the expression's length.
int32_t ReadRecordHead(ObjStream *f, int32_t *nodeId, int32_t *lineNo)
{
    *nodeId = ReadLong(f);
    *lineNo = ReadLong(f);
    for (int k = 0; k < 3; ++k)
        ReadLong(f);  // offset, PC section, PC offset
    ReadByte(f);      // type
    return ReadLong(f);
}

const char *ReadPatches(ObjStream *f, Section &sect, bool readUses)
{
    sect.numPatches = ReadLong(f);
    if (StreamEnded(f))
        return "End-of-file in patch data";
    for (int32_t p = 0; p < sect.numPatches; ++p) {
        int32_t nodeId, lineNo;
        int32_t exprLen = ReadRecordHead(f, &nodeId, &lineNo);
        if (StreamEnded(f))
            return "End-of-file in patch data";
        if (!readUses) {
            if (SkipFileBytes(f, exprLen))
                return "End-of-file in patch data";
            continue;
        }
        switch (ReadExpression(f, exprLen, nodeId, lineNo)) {
        case ExprRead::kRead:
            break;
        case ExprRead::kEnded:
            return "End-of-file in patch data";
        case ExprRead::kNoMemory:
            return kOutOfMemory;
        }
    }
    return nullptr;
}

const char *ReadSections(ObjStream *f, const Revision &revision, bool laterRevisions, bool readUses)
{
    if (numSections < 0)
        return "Invalid number of sections";
    if (numSections > kMaxTableEntries && !laterRevisions)
        return "Number of sections too large";
    for (int32_t j = 0; j < numSections; ++j) {
        Section *added = NewSection(j);
        if (!added)
            return kOutOfMemory;
        Section &sect = *added;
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
        if (const char *err = ReadPatches(f, sect, readUses))
            return err;
    }
    return nullptr;
}

// Drops a zero-terminated message of any length; false when the file ends
// first.
bool SkipMessage(ObjStream *f)
{
    for (;;) {
        int c = ReadByte(f);
        if (c == 0)
            return true;
        if (c == EOF)
            return false;
    }
}

// The assertions after the last section, for their uses: a count, then
// each laid out as a patch with a message after its expression. Their
// uses count only for an assertion read whole; the first one that is not
// ends the reading, and the file is not failed for it.
const char *ReadAssertions(ObjStream *f)
{
    int32_t count = ReadLong(f);
    for (int32_t a = 0; a < count && !StreamEnded(f); ++a) {
        size_t before = numObjUses;
        int32_t nodeId, lineNo;
        int32_t exprLen = ReadRecordHead(f, &nodeId, &lineNo);
        // Cut short, or a length no assembler writes: damaged.
        ExprRead read = StreamEnded(f) || exprLen < 0 ? ExprRead::kEnded : ReadExpression(f, exprLen, nodeId, lineNo);
        if (read == ExprRead::kNoMemory)
            return kOutOfMemory;
        if (read == ExprRead::kEnded || !SkipMessage(f)) {
            numObjUses = before;
            break;
        }
    }
    return nullptr;
}

}  // namespace

const char *ReadObjFile(FILE *file, bool laterRevisions, bool readUses)
{
    error_ReadStr = nullptr;
    ResetStringPool();
    numObjUses = 0;
    ObjStream *f = &theStream;
    OpenObjStream(f, file);
    const Revision *revision = nullptr;
    const char *err = ReadHeader(f, laterRevisions, &revision);
    if (!err)
        err = ReadNodes(f, *revision);
    if (!err)
        err = ReadSymbols(f, laterRevisions);
    if (!err)
        err = ReadSections(f, *revision, laterRevisions, readUses);
    // Whatever follows the last section is read only for its uses.
    if (!err && readUses)
        err = ReadAssertions(f);
    if (!err && ferror(file))
        err = "File reading error";
    return err;
}

const char *ReadObjNodes(const unsigned char *bytes, size_t size)
{
    error_ReadStr = nullptr;
    ResetStringPool();
    numObjUses = 0;
    numSymbols = numSections = 0;
    OpenObjStreamBytes(&theStream, bytes, size);
    const Revision *revision = nullptr;
    const char *err = ReadHeader(&theStream, true, &revision);
    if (!err)
        err = ReadNodes(&theStream, *revision);
    if (err)
        numNodes = 0;
    return err;
}

const char *ReadObj(const char *path, bool laterRevisions, bool readUses)
{
    FILE *f = OpenForReading(path);
    if (!f) {
        error_ReadStr = nullptr;
        return "Unable to open file";
    }
    // The reader buffers for itself.
    setvbuf(f, nullptr, _IONBF, 0);
    const char *err = ReadObjFile(f, laterRevisions, readUses);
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
    if (count <= 0 || (count > kMaxTableEntries && !laterRevisions))
        return 0;
    // A name of one character and its zero byte, the type and four LONGs.
    constexpr int64_t kMinDefinedSymbol = 19;
    int64_t bySize = size / kMinDefinedSymbol;
    return static_cast<size_t>(count < bySize ? count : bySize);
}
