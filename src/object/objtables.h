// The tables that one object file is read into. They are global and reused
// for every file: reading a file resets them. Each grows with the entries
// read, never from a count the file declares, so that a table may be as
// large as the file holds (-r) and a damaged count costs nothing.
#pragma once

#include <cstddef>
#include <cstdint>

// Without -r a table holds up to this many entries, as revision 9 allows:
// a count equal to it is valid.
constexpr int32_t kMaxTableEntries = 65536;

enum : uint8_t {
    kNodeRept = 0,
    kNodeFile = 1,
    kNodeMacro = 2,
};

enum : uint8_t {
    kSymLocal = 0,
    kSymImport = 1,
    kSymExport = 2,
};

// The two section types that carry data and patches in the file.
enum : uint8_t {
    kSectRomx = 2,
    kSectRom0 = 3,
};

struct FileNode {
    const char *name;  // none for repeat blocks
    int32_t parentId;
    int32_t parentLine;
    int32_t reptDepth;
    uint8_t type;
};

struct Symbol {
    const char *name;
    int32_t nameLen;
    int32_t nodeId;
    int32_t lineNo;
    int32_t sectionId;  // -1: outside every section
    int32_t value;
    uint8_t type;
};

struct Section {
    const char *name;
    int32_t size;
    int32_t org;
    int32_t bank;
    int32_t alignOfs;
    int32_t numPatches;
    uint8_t type;  // 0..7, modifier bits removed
    uint8_t align;
};

// A name that a patch's or an assertion's expression uses: the record's
// node and line, and the symbol's index as the expression holds it.
struct ObjUse {
    int32_t nodeId;
    int32_t lineNo;
    int32_t symbolId;
};

extern int32_t rev;
extern int32_t numNodes;
extern int32_t numSymbols;
extern int32_t numSections;

extern FileNode *nodes;
extern Symbol *symbols;
extern Section *sections;

// The uses of the current file, read only when asked for (-u). Unlike the
// other tables it has no count in the file, so it grows as it fills.
extern ObjUse *objUses;
extern size_t numObjUses;

// Appends a use; false when no memory was left.
bool AddObjUse(int32_t nodeId, int32_t lineNo, int32_t symbolId);

// How many entries each table has room for, and growing one to hold
// entry i (false when no memory was left).
extern size_t nodesCap, symbolsCap, sectionsCap;
bool GrowNodes(int32_t i);
bool GrowSymbols(int32_t i);
bool GrowSections(int32_t i);

// Room for count entries at once, so that a table does not grow step by
// step through copies; only a hint, false when no memory was left.
bool ReserveNodes(size_t count);
bool ReserveSymbols(size_t count);

// Entry i of its table, zero-filled, once every entry below it is there:
// the table grows to hold it. None when no memory was left. Inline, as the
// reader makes every entry through them.
inline FileNode *NewNode(int32_t i)
{
    if (static_cast<size_t>(i) >= nodesCap && !GrowNodes(i))
        return nullptr;
    return &(nodes[i] = FileNode{});
}

inline Symbol *NewSymbol(int32_t i)
{
    if (static_cast<size_t>(i) >= symbolsCap && !GrowSymbols(i))
        return nullptr;
    return &(symbols[i] = Symbol{});
}

inline Section *NewSection(int32_t i)
{
    if (static_cast<size_t>(i) >= sectionsCap && !GrowSections(i))
        return nullptr;
    return &(sections[i] = Section{});
}

// Gives the tables' memory back (at the end of the run).
void FreeObjTables();
