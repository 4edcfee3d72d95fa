// Object files that each make the reader fail with one of its messages.
#include "readercases.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace testobj {

// The cases each spoil some part of this object, so the rest has to hold together: the symbol
// points at node 0 and section 0, which both exist, and the size of 3 matches the three data
// bytes. ReaderCases also cuts the written bytes at fixed offsets, so a change to the node here
// moves those cuts.
Obj Base()
{
    Obj obj;
    obj.nodes = {File("a.asm")};
    obj.syms = {Label("Main", 0, 3, 0)};
    // The length is passed because the data holds zero bytes; without it the string would end
    // after the first byte and no longer match the size of 3. The patch expression below needs its
    // 5 for the same reason.
    Sect code = RomSection("Code", 3, std::string("\xcd\x00\x00", 3));
    code.patches = {{std::string("\x01\x00\x00\x00\x00", 5), {}}};
    obj.sects = {code};
    return obj;
}

// The header still declares the symbols and sections of obj, so a reader goes on past the nodes
// and meets extra, or the end of the file, where the first symbol should be.
std::string UpToSymbols(const Obj &obj, const std::string &extra)
{
    std::string s = HeaderBytes(obj);
    // Node records stand in the file from the highest index down to 0. The test comes before the
    // decrement, so two nodes give 1, then 0, and an empty list gives nothing although size_t
    // can't go below zero.
    for (size_t i = obj.nodes.size(); i-- > 0;)
        s += NodeBytes(obj.nodes[i], obj.rev);
    return s + extra;
}

// Adds the symbol records, in index order, to what UpToSymbols builds. That call gets an empty
// extra so that the caller's bytes land after the symbols, where the first section record starts.
std::string UpToSections(const Obj &obj, const std::string &extra)
{
    std::string s = UpToSymbols(obj, "");
    for (const Sym &sym : obj.syms)
        s += SymBytes(sym);
    return s + extra;
}

// dropped must not exceed the size of bytes: the subtraction is unsigned and would wrap, and
// substr would then return the whole string.
std::string Cut(const std::string &bytes, size_t dropped)
{
    return bytes.substr(0, bytes.size() - dropped);
}


// The reader reports the first thing it finds wrong, so each file has to pass every check that
// comes before the one it is meant to fail. Most cases change one field through With and write the
// object out whole; those about a file that ends early cut the base bytes, or build the front part
// and append the last fields by hand.
std::vector<ReaderCase> ReaderCases()
{
    // One character over the limit: names of 255 are still read.
    const std::string longName(256, 'x');
    // The cuts below count from the header's 20 bytes. A node record then has 8 bytes before its
    // type byte, and a file's name follows the type. So 20 + 8 ends right before the type, and 20
    // + 9 + 3 leaves "a.a" of "a.asm" with no terminator.
    const std::string base = Base().Bytes();
    // Everything up to the first data byte of the section. It promises three data bytes, so a case
    // either appends fewer to fail in the data, or all three to get on to the patch count.
    const std::string romHead = UpToSections(Base(), Str("Code") + Long(3) + Byte(3) + Long(-1) + Long(-1) + Byte(0) + Long(0));
    // The part of a patch that precedes its expression length. A case appends that length next,
    // such as 6 followed by a single byte, to run out of file inside the expression.
    const std::string patchFields = Long(0) + Long(0) + Long(0) + Long(0) + Long(0) + Byte(0);
    return {
        {"empty file", "", "Invalid magic number", nullptr},
        {"three bytes", "RGB", "Invalid magic number", nullptr},
        {"other magic", "RGB8" + base.substr(4), "Invalid magic number", nullptr},
        {"revision 10", With([](Obj &o) { o.rev = 10; }).Bytes(), "Invalid revision number", nullptr},
        {"revision 13", With([](Obj &o) { o.rev = 13; }).Bytes(), "Invalid revision number", nullptr},
        {"revision cut short", "RGB9" + std::string("\x09\x00", 2), "Invalid revision number", nullptr},
        {"node count -1", With([](Obj &o) { o.numNodes = -1; }).Bytes(), "Invalid number of nodes", nullptr},
        // The count's last two bytes are missing: it reads as -1.
        {"node count cut short", base.substr(0, 18), "Invalid number of nodes", nullptr},
        {"node count 65537", With([](Obj &o) { o.numNodes = 65537; }).Bytes(), "Number of nodes too large", nullptr},
        {"node type 3", With([](Obj &o) { o.nodes[0].type = 3; }).Bytes(), "Invalid node type", nullptr},
        {"end of file at a node type", base.substr(0, 20 + 8), "Invalid node type", nullptr},
        {"node name of 256", With([&](Obj &o) { o.nodes[0].name = longName; }).Bytes(), "Error reading node name",
         "Exceeded max string length"},
        {"macro name of 256", With([&](Obj &o) { o.nodes.push_back(Macro(longName)); }).Bytes(),
         "Error reading node name", "Exceeded max string length"},
        {"end of file in a node name", base.substr(0, 20 + 9 + 3), "Error reading node name",
         "End-of-file before string terminator"},
        {"empty file name", With([](Obj &o) { o.nodes[0].name = ""; }).Bytes(), "Invalid filename", nullptr},
        {"tab in file name", With([](Obj &o) { o.nodes[0].name = "a\tb.asm"; }).Bytes(), "Invalid filename", nullptr},
        {"byte 0x80 in file name", With([](Obj &o) { o.nodes[0].name = "caf\xc3\xa9.asm"; }).Bytes(), "Invalid filename",
         nullptr},
        {"symbol count -1", With([](Obj &o) { o.numSymbols = -1; }).Bytes(), "Invalid number of symbols", nullptr},
        {"symbol count 65537", With([](Obj &o) { o.numSymbols = 65537; }).Bytes(), "Number of symbols too large",
         nullptr},
        {"symbol name of 256", With([&](Obj &o) { o.syms[0].name = longName; }).Bytes(), "Error reading symbol name",
         "Exceeded max string length"},
        {"end of file in a symbol name", UpToSymbols(Base(), "Ma"), "Error reading symbol name",
         "End-of-file before string terminator"},
        {"symbol type 3", With([](Obj &o) { o.syms[0].type = 3; }).Bytes(), "Invalid symbol type", nullptr},
        {"end of file at a symbol type", UpToSymbols(Base(), Str("Main")), "Invalid symbol type", nullptr},
        {"node id -1", With([](Obj &o) { o.syms[0].nodeId = -1; }).Bytes(), "Invalid symbol node ID", nullptr},
        {"node id equal to the node count", With([](Obj &o) { o.syms[0].nodeId = 1; }).Bytes(),
         "Invalid symbol node ID", nullptr},
        {"line -1", With([](Obj &o) { o.syms[0].lineNo = -1; }).Bytes(), "Invalid symbol line number", nullptr},
        {"empty symbol name", With([](Obj &o) { o.syms[0].name = ""; }).Bytes(), "Invalid symbol name", nullptr},
        {"space in symbol name", With([](Obj &o) { o.syms[0].name = "Ma in"; }).Bytes(), "Invalid symbol name",
         nullptr},
        {"section id -2", With([](Obj &o) { o.syms[0].sectionId = -2; }).Bytes(), "Invalid symbol section ID",
         nullptr},
        {"section id equal to the section count", With([](Obj &o) { o.syms[0].sectionId = 1; }).Bytes(),
         "Invalid symbol section ID", nullptr},
        // Checked against the count before the count itself is checked.
        {"negative section count, defined symbol",
         With([](Obj &o) {
             // A symbol's section id must be below the section count. An id of -1 normally passes,
             // as for a constant, but -1 is not below -1, so the symbol is reported first.
             o.numSections = -1;
             o.syms[0].sectionId = -1;
         }).Bytes(),
         "Invalid symbol section ID", nullptr},
        {"negative section count, imports only",
         With([](Obj &o) {
             // An import has no section id to hold against the count, so the reader gets past the
             // symbols and reports the count itself.
             o.numSections = -1;
             o.syms = {Import("Far")};
         }).Bytes(),
         "Invalid number of sections", nullptr},
        {"section count 65537",
         With([](Obj &o) {
             // The id of -1 is below 65537, so the symbol passes and the count is the first thing
             // wrong. A count of 65536 is still accepted, as a later case shows.
             o.numSections = 65537;
             o.syms[0].sectionId = -1;
         }).Bytes(),
         "Number of sections too large", nullptr},
        {"section name of 256", With([&](Obj &o) { o.sects[0].name = longName; }).Bytes(),
         "Error reading section name", "Exceeded max string length"},
        {"end of file in a section name", UpToSections(Base(), "Co"), "Error reading section name",
         "End-of-file before string terminator"},
        {"section type 8", With([](Obj &o) { o.sects[0].type = 8; }).Bytes(), "Invalid section type", nullptr},
        {"both modifier bits", With([](Obj &o) { o.sects[0].type = 0xC3; }).Bytes(), "Invalid section type", nullptr},
        {"end of file at a section type", UpToSections(Base(), Str("Code") + Long(3)), "Invalid section type",
         nullptr},
        {"section data cut short", romHead + std::string("\xcd\x00", 2), "End-of-file in section data", nullptr},
        {"section size past the end", With([](Obj &o) { o.sects[0].size = 1 << 30; }).Bytes(),
         "End-of-file in section data", nullptr},
        {"end of file at the patch count", romHead + std::string("\xcd\x00\x00", 3), "End-of-file in patch data",
         nullptr},
        {"patch count cut short", romHead + std::string("\xcd\x00\x00", 3) + "\x01", "End-of-file in patch data",
         nullptr},
        {"huge patch count, no patches", romHead + std::string("\xcd\x00\x00", 3) + Long(INT32_MAX),
         "End-of-file in patch data", nullptr},
        {"patch fields cut short", romHead + std::string("\xcd\x00\x00", 3) + Long(1) + Long(0) + Long(0),
         "End-of-file in patch data", nullptr},
        {"end of file at the expression length", romHead + std::string("\xcd\x00\x00", 3) + Long(1) + patchFields,
         "End-of-file in patch data", nullptr},
        {"expression past the end", romHead + std::string("\xcd\x00\x00", 3) + Long(1) + patchFields + Long(6) + "\x01",
         "End-of-file in patch data", nullptr},
        {"second patch missing", Cut(With([](Obj &o) { o.sects[0].numPatches = 2; }).Bytes(), 4),
         "End-of-file in patch data", nullptr},
        // A repeat block claiming 2^31-1 iteration counts in a file that
        // ends: the reader stops at the end, and the next record fails.
        {"huge repeat depth, next node",
         With([](Obj &o) {
             // Added last, the repeat block is written first, right after the header. The 17 bytes
             // kept are 8 before the type, the type, 4 of depth and 4 for the first iteration
             // count. The file node is still due after it, and its type is what can't be read.
             o.nodes.push_back(Rept({1, 2}));
             o.nodes.back().depth = INT32_MAX;
         }).Bytes().substr(0, 20 + 17),
         "Invalid node type", nullptr},
        // Counts far beyond what a file of a few bytes holds: each read
        // stops at the first record that meets the end of the file.
        {"65536 nodes declared, none there", HeaderBytes(With([](Obj &o) { o.numNodes = 65536; })),
         "Invalid node type", nullptr},
        {"65536 symbols declared, none there",
         HeaderBytes(With([](Obj &o) {
             // Without nodes the symbols come straight after the header, so the first read past it
             // is a symbol name.
             o.nodes = {};
             o.numSymbols = 65536;
         })),
         "Error reading symbol name", "End-of-file before string terminator"},
        {"65536 sections declared, none there",
         HeaderBytes(With([](Obj &o) {
             // Nodes and symbols both have to go, or their records would be missed before the
             // first section name.
             o.nodes = {};
             o.syms = {};
             o.numSections = 65536;
         })),
         "Error reading section name", "End-of-file before string terminator"},
        {"section size 2^31-1", With([](Obj &o) { o.sects[0].size = INT32_MAX; }).Bytes(),
         "End-of-file in section data", nullptr},
        {"expression length 2^31-1",
         romHead + std::string("\xcd\x00\x00", 3) + Long(1) + patchFields + Long(INT32_MAX) + "\x01",
         "End-of-file in patch data", nullptr},
        {"section data longer than a read buffer, cut short",
         With([](Obj &o) {
             // The patch records written after the data also get read as data, but they are far
             // too few to make up the missing 100000 bytes.
             o.sects[0].data = std::string(200000, '\x00');
             o.sects[0].size = 300000;
         }).Bytes(),
         "End-of-file in section data", nullptr},
        {"huge repeat depth, then symbols",
         HeaderBytes(With([](Obj &o) { o.nodes = {Rept({})}; })) + Long(-1) + Long(0) + Byte(0) + Long(INT32_MAX) +
             Long(5),
         "Error reading symbol name", "End-of-file before string terminator"},
    };
}

// run must work inside dir, since the expected message names in.o without a path, and dir must
// hold nothing else at the start, or the listing check fails.
void ExpectEveryReaderMessage(const std::string &dir, const std::function<testenv::Result()> &run,
                              const std::string &newline)
{
    // Written once, before the loop, so damage done by one case also shows in the cases after it.
    const std::string old = "Old\told.asm\t1;\"\td" + newline;
    testenv::WriteFile(dir + "/tags", old);
    for (const ReaderCase &c : ReaderCases()) {
        testenv::WriteFile(dir + "/in.o", c.bytes);
        auto r = run();
        // With a detail the line ends like "Error reading node name (Exceeded max string length)";
        // without one there are no parentheses.
        std::string expected = std::string("Error reading object file in.o: ") + c.message +
                               (c.detail ? std::string(" (") + c.detail + ")" : "") + newline;
        // These checks don't stop the loop, so one run shows every failing case, each named by its
        // what text.
        EXPECT_EQ(r.status, 1) << c.what;
        EXPECT_EQ(r.err, expected) << c.what;
        EXPECT_EQ(r.out, "") << c.what;
        EXPECT_EQ(testenv::ReadFile(dir + "/tags"), old) << c.what;
        // ListDir sorts the names, so the order here is fixed. A temporary file left behind would
        // show up as an extra name.
        EXPECT_EQ(testenv::ListDir(dir), (std::vector<std::string>{"in.o", "tags"})) << c.what;
    }
}

}  // namespace testobj
