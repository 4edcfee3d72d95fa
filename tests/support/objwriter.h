// Builds object files byte by byte for the reader's tests.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace testobj {

// Raw little-endian encoders.
std::string Long(int32_t v);
std::string Byte(uint8_t v);
std::string Str(const std::string &s);  // with its zero byte

struct Node {
    uint8_t type;  // 0 repeat, 1 file, 2 macro; | 0x80 quiet, from revision 13
    std::string name;
    std::vector<int32_t> iters;  // repeat blocks only
    std::optional<int32_t> depth;  // defaults to iters.size()
    int32_t parentId = -1;
    int32_t parentLine = 0;
};

struct Sym {
    std::string name;
    uint8_t type;  // 0 local, 1 import, 2 export
    int32_t nodeId = 0;
    int32_t lineNo = 1;
    int32_t sectionId = -1;
    int32_t value = 0;
};

struct Patch {
    std::string expr;
    std::optional<int32_t> exprLen;  // defaults to expr.size()
    int32_t nodeId = 0;
    int32_t lineNo = 1;
};

// Expression parts: a symbol's value ($81) and BANK of a symbol ($50), each
// with its symbol index.
std::string SymValue(int32_t index);
std::string SymBank(int32_t index);

// An assertion record, as the assertions after the last section hold it:
// a patch's fields, the expression, then the message and its zero byte.
std::string AssertBytes(const Patch &patch, const std::string &message = "failed");
// The part of an object after the last section: the count, then the records.
std::string Assertions(const std::vector<std::string> &records);

struct Sect {
    std::string name;
    uint8_t type;  // the byte as written, modifier bits included
    std::string data;
    std::vector<Patch> patches;
    std::optional<int32_t> size;        // defaults to data.size()
    std::optional<int32_t> numPatches;  // defaults to patches.size()
    // Written from revision 11 on, between the name and the size.
    int32_t nodeId = 0;
    int32_t line = 1;
};

Node File(const std::string &name);
Node Macro(const std::string &name);
Node Rept(std::vector<int32_t> iters);
Sym Label(const std::string &name, int32_t nodeId, int32_t lineNo, int32_t sectionId, uint8_t type = 0);
Sym Constant(const std::string &name, int32_t nodeId, int32_t lineNo);
Sym Import(const std::string &name);
Sect RomSection(const std::string &name, uint8_t type = 3, std::string data = "\xc9");
Sect RamSection(const std::string &name, uint8_t type = 0);

// A whole object file. The counts default to the sizes of the vectors;
// nodes are given in index order and written from the highest index down.
struct Obj {
    std::string magic = "RGB9";
    int32_t rev = 9;
    std::optional<int32_t> numSymbols, numSections, numNodes;
    std::vector<Node> nodes;
    std::vector<Sym> syms;
    std::vector<Sect> sects;
    std::string trailer = Long(0);  // the assertion count that real files end with

    std::string Bytes() const;
};

// Parts of Obj::Bytes(), for tests that cut a file at a known place, each in
// the layout of revision rev.
std::string HeaderBytes(const Obj &obj);
std::string NodeBytes(const Node &node, int32_t rev = 9);
std::string SymBytes(const Sym &sym);
std::string SectBytes(const Sect &sect, int32_t rev = 9);

}  // namespace testobj
