// -m: the names that macros and repeat blocks define, tagged at the line
// that made them. Real objects of three releases, and crafted ones for each
// rule of the chain from a symbol's node up to its file.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "e2e.h"
#include "exampletags.h"
#include "objwriter.h"

namespace {

using namespace testobj;
using Names = std::vector<std::string>;

std::string Fixture(const std::string &path)
{
    return std::string(FIXTURES_DIR) + "/" + path;
}

// tests/fixtures/macros/macros.asm without -m: what is defined directly in
// a file.
std::string MacrosDirectTags()
{
    return Tag("LoadMap", "macros.asm", 30, 'f') + Tag("LoadMapEnd", "macros.asm", 44, 'f') +
           Tag("const", "structs.inc", 12, 'd') + Tag("const_def", "structs.inc", 8, 'd') +
           Tag("inner", "macros.asm", 5, 'd') + Tag("outer", "macros.asm", 10, 'd') +
           Tag("party_struct", "structs.inc", 2, 'd') + Tag("stamp", "macros.asm", 14, 'd') +
           Tag("table", "macros.asm", 19, 'd') + Tag("wTempMon", "macros.asm", 27, 'v');
}

// With -m, read off the source: a macro's names at its call (the outer
// one for nested calls), a repeat block's at their own line.
std::string MacrosTags()
{
    return Tag("Entry0", "macros.asm", 36, 'f') + Tag("Entry1", "macros.asm", 36, 'f') +
           Tag("FromInner", "macros.asm", 42, 'f') + Tag("I", "macros.asm", 38, 'd') +
           Tag("LoadMap", "macros.asm", 30, 'f') + Tag("LoadMap.next_u1", "macros.asm", 32, 'f') +
           Tag("LoadMap.next_u2", "macros.asm", 32, 'f') + Tag("LoadMapEnd", "macros.asm", 44, 'f') +
           Tag("PIDGEY", "consts.inc", 4, 'd') + Tag("RATTATA", "consts.inc", 3, 'd') +
           Tag("Row_u5", "macros.asm", 43, 'f') + Tag("Row_u6", "macros.asm", 43, 'f') +
           Tag("SPEAROW", "consts.inc", 5, 'd') + Tag("Stamp_u3", "macros.asm", 40, 'f') +
           Tag("Stamp_u4", "macros.asm", 40, 'f') + Tag("const", "structs.inc", 12, 'd') +
           Tag("const_def", "structs.inc", 8, 'd') + Tag("const_value", "consts.inc", 5, 'd') +
           Tag("inner", "macros.asm", 5, 'd') + Tag("outer", "macros.asm", 10, 'd') +
           Tag("party_struct", "structs.inc", 2, 'd') + Tag("stamp", "macros.asm", 14, 'd') +
           Tag("table", "macros.asm", 19, 'd') + Tag("wTempMon", "macros.asm", 27, 'v') +
           Tag("wTempMonDVs", "macros.asm", 27, 'v') + Tag("wTempMonMoves", "macros.asm", 27, 'v') +
           Tag("wTempMonSpecies", "macros.asm", 27, 'v');
}

class MacroNames : public E2E {};

TEST_F(MacroNames, RealObjectsOfThreeReleases)
{
    const char *objects[] = {"macros_0.6.1.o", "macros_0.8.0.o", "macros_1.0.3.o"};
    for (const char *object : objects) {
        const std::string path = Fixture(std::string("macros/") + object);
        auto r = Run({"-r", "-m", path});
        EXPECT_EQ(r.status, 0) << object;
        EXPECT_EQ(r.out + r.err, "") << object;
        EXPECT_EQ(Get("tags"), MacrosTags()) << object;
        r = Run({"-r", path});
        EXPECT_EQ(r.status, 0) << object;
        EXPECT_EQ(Get("tags"), MacrosDirectTags()) << object << " without -m";
    }
    // Revision 9 needs no -r.
    auto r = Run({"-m", Fixture("macros/macros_0.6.1.o")});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(Get("tags"), MacrosTags());
}

// Quiet nodes of RGBDS 1.0: a quiet call ("fixed?"), a quiet macro, REPT?
// and FOR? are tagged like the others.
TEST_F(MacroNames, QuietCalls)
{
    auto r = Run({"-r", "-m", Fixture("revisions/1.0.3-quiet/quiet.o")});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out + r.err, "");
    EXPECT_EQ(Get("tags"),
              Tag("Bottom", "quiet.asm", 30, 'f') + Tag("Fq0", "quiet.asm", 25, 'f') + Tag("Fq1", "quiet.asm", 25, 'f') +
                  Tag("FromQuietCall", "quiet.asm", 19, 'f') + Tag("FromQuietInclude", "quiet_inc.inc", 2, 'f') +
                  Tag("HushedLabel", "quiet.asm", 20, 'f') + Tag("LoudLabel", "quiet.asm", 18, 'f') +
                  Tag("Q", "quiet.asm", 26, 'd') + Tag("Rl_u3", "quiet.asm", 28, 'f') +
                  Tag("Rq_u1", "quiet.asm", 22, 'f') + Tag("Rq_u2", "quiet.asm", 22, 'f') +
                  Tag("Top", "quiet.asm", 16, 'f') + Tag("fixed", "quiet.asm", 11, 'd') +
                  Tag("hushed", "quiet.asm", 7, 'd') + Tag("loud", "quiet.asm", 3, 'd'));
}

Node Under(Node node, int32_t parentId, int32_t parentLine)
{
    node.parentId = parentId;
    node.parentLine = parentLine;
    return node;
}

Node Typed(uint8_t type, const std::string &name)
{
    return Node{type, name, {}, {}};
}

// A chain of nodes, the symbol Made (line 50, in ROM) defined in its first
// node, and after the chain the file b.asm with the symbol Direct.
struct Chain {
    const char *what;
    int32_t rev;
    std::vector<Node> nodes;
    std::string made;  // Made's line, or "" for no tag
};
void PrintTo(const Chain &c, std::ostream *os)
{
    *os << c.what;
}

const Chain kChains[] = {
    {"a macro called from a file", 9, {Under(Macro("a.asm::m"), 1, 7), File("a.asm")}, "Made\ta.asm\t7;\"\tf\n"},
    {"parent below 0", 9, {Under(Macro("a.asm::m"), -1, 7)}, ""},
    {"parent far below 0", 9, {Under(Macro("a.asm::m"), INT32_MIN, 7)}, ""},
    // The chain has one node; the file b.asm after it is node 1.
    {"parent the node count", 9, {Under(Macro("a.asm::m"), 2, 7)}, ""},
    {"parent far above the count", 9, {Under(Rept({1}), INT32_MAX, 7)}, ""},
    {"its own parent", 9, {Under(Macro("a.asm::m"), 0, 7)}, ""},
    {"a loop of two", 9, {Under(Rept({1}), 1, 7), Under(Macro("a.asm::m"), 0, 3)}, ""},
    {"a negative call line", 9, {Under(Macro("a.asm::m"), 1, -1), File("a.asm")}, ""},
    {"a negative call line on the way", 9,
     {Under(Macro("a.asm::m"), 1, -3), Under(Macro("a.asm::n"), 2, 4), File("a.asm")}, ""},
    {"a negative line on a repeat block", 9, {Under(Rept({2}), 1, -1), File("a.asm")}, "Made\ta.asm\t50;\"\tf\n"},
    {"revision 9: a type-2 name without :: is a macro", 9,
     {Under(Macro("a.asm"), 1, 7), Under(Macro("a.asm"), -1, 0)}, ""},
    {"revision 10: a type-2 node without :: is a file", 10,
     {Under(Macro("a.asm::m"), 1, 7), Under(Macro("a.asm"), -1, 0)}, "Made\ta.asm\t7;\"\tf\n"},
    {"revision 11: a type-2 node without :: is a file", 11,
     {Under(Rept({1}), 1, 9), Under(Macro("inc/x.inc::REPT~1::m"), 2, 7), Under(Macro("inc/x.inc"), -1, 0)},
     "Made\tinc/x.inc\t7;\"\tf\n"},
    {"revision 12: a type-2 node without :: is a macro", 12,
     {Under(Macro("a.asm::m"), 1, 7), Under(Macro("a.asm"), -1, 0)}, ""},
    {"revision 13: types from bits 0 to 6", 13,
     {Under(Typed(0x80, ""), 1, 9), Under(Typed(0x82, "a.asm::m"), 2, 7), Under(Typed(0x81, "a.asm"), -1, 0)},
     "Made\ta.asm\t7;\"\tf\n"},
};

class MacroChains : public E2E, public ::testing::WithParamInterface<Chain> {};

// A broken chain costs its symbols their tags, never the run: the rest of
// the object is tagged as usual.
TEST_P(MacroChains, TagTheSymbolOrLeaveItOut)
{
    const Chain &c = GetParam();
    Obj obj;
    obj.rev = c.rev;
    obj.nodes = c.nodes;
    if (obj.nodes[0].type == 0 || obj.nodes[0].type == 0x80)
        obj.nodes[0].iters = {2};
    const int32_t fileB = static_cast<int32_t>(obj.nodes.size());
    obj.nodes.push_back(File("b.asm"));
    obj.syms = {Label("Made", 0, 50, 0), Label("Direct", fileB, 3, 0)};
    obj.sects = {RomSection("Code", 3)};
    Put("a.o", obj.Bytes());

    auto r = Run({"-r", "-m", "a.o"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out + r.err, "");
    EXPECT_EQ(Get("tags"), "Direct\tb.asm\t3;\"\tf\n" + c.made);
    r = Run({"-r", "a.o"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(Get("tags"), "Direct\tb.asm\t3;\"\tf\n");
}

INSTANTIATE_TEST_SUITE_P(Rules, MacroChains, ::testing::ValuesIn(kChains));

// The deepest chain a table holds, with a full table of symbols at its
// bottom: every one tagged at the outermost call, node 1's.
TEST_F(MacroNames, ChainOfEveryNode)
{
    Obj obj;
    obj.nodes.push_back(File("deep.asm"));
    for (int32_t i = 1; i < 65536; ++i)
        obj.nodes.push_back(Under(i % 2 ? Macro("deep.asm::m") : Rept({1}), i - 1, 1000 + i));
    std::set<std::string> expected;
    for (int32_t i = 0; i < 65536; ++i) {
        const std::string name = std::string("S").append(std::to_string(i));
        obj.syms.push_back(Constant(name, 65535, i));
        expected.insert(name + "\tdeep.asm\t1001;\"\td\n");
    }
    Put("deep.o", obj.Bytes());
    auto r = Run({"-m", "deep.o"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out + r.err, "");
    const std::vector<std::string> lines = SplitLines(Get("tags"));
    EXPECT_EQ(std::set<std::string>(lines.begin(), lines.end()), expected);
    EXPECT_EQ(lines.size(), expected.size());
    EXPECT_TRUE(std::is_sorted(lines.begin(), lines.end()));
}

// A line made by a macro is like any other: the same line from another
// object, or already in the tags file with -a, is kept once.
TEST_F(MacroNames, SameLinesAreKeptOnce)
{
    Obj direct;
    direct.nodes = {File("a.asm")};
    direct.syms = {Constant("RATTATA", 0, 3)};
    Obj made;
    made.nodes = {File("a.asm"), Under(Macro("c.inc::const"), 0, 3)};
    made.syms = {Constant("RATTATA", 1, 14), Constant("PIDGEY", 1, 14)};
    Put("direct.o", direct.Bytes());
    Put("made.o", made.Bytes());
    const std::string both = Tag("PIDGEY", "a.asm", 3, 'd') + Tag("RATTATA", "a.asm", 3, 'd');

    auto r = Run({"-m", "direct.o", "made.o"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(Get("tags"), both);
    r = Run({"-a", "-m", "made.o"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(Get("tags"), both);
}

// -m is compared exactly, may repeat and may stand anywhere among the
// options; other spellings stay unknown options, and after -f it is a path.
TEST_F(MacroNames, OptionSpellings)
{
    Obj obj;
    obj.nodes = {File("a.asm"), Under(Macro("a.asm::m"), 0, 5)};
    obj.syms = {Label("Main", 0, 3, 0), Constant("COUNT", 0, 1), Label("Made", 1, 9, 0)};
    obj.sects = {RomSection("Code", 3)};
    Put("a.o", obj.Bytes());
    const std::string direct = SmallObjectTags();
    const std::string withMacros = "COUNT\ta.asm\t1;\"\td\nMade\ta.asm\t5;\"\tf\nMain\ta.asm\t3;\"\tf\n";

    // Each command line, and whether it tags Made.
    const std::pair<std::vector<std::string>, bool> runs[] = {
        {{"-m", "a.o"}, true},
        {{"-m", "-m", "a.o"}, true},
        {{"-r", "-m", "a.o"}, true},
        {{"-m", "-r", "a.o"}, true},
        {{"-x", "-m", "a.o"}, true},
        {{"-f", "tags", "-m", "a.o"}, true},
        {{"-m", "-x", "-f", "tags", "a.o"}, true},
        {{"a.o"}, false},
        {{"-M", "a.o"}, false},
        {{"-mr", "a.o"}, false},
        {{"-rm", "a.o"}, false},
        {{"--m", "a.o"}, false},
        {{"-ma", "a.o"}, false},
    };
    for (const auto &[args, made] : runs) {
        remove(Path("tags").c_str());
        auto r = Run(args);
        EXPECT_EQ(r.status, 0) << testing::PrintToString(args);
        EXPECT_EQ(r.out + r.err, "");
        EXPECT_EQ(Get("tags"), made ? withMacros : direct) << testing::PrintToString(args);
    }
    remove(Path("tags").c_str());
    // In -f -m, -m is the tags file path and the option stays off.
    auto r = Run({"-f", "-m", "a.o"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(Get("-m"), direct);
    EXPECT_EQ(Listing(), (Names{"-m", "a.o"}));
    // After the first path, -m is another path: here the tags file just
    // written, which is no object.
    r = Run({"a.o", "-m"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Error reading object file -m: Invalid magic number\n");
    EXPECT_EQ(Listing(), (Names{"-m", "a.o"}));
}

}  // namespace
