// -u: the uses file. Real objects of two releases with their source, the
// option's spellings, and crafted objects for each rule of what is read,
// placed, left out and refused.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <string>
#include <vector>

#include "e2e.h"
#include "exampletags.h"
#include "objwriter.h"
#include "readercases.h"

namespace {

using namespace testobj;

std::string Fixture(const std::string &path)
{
    return std::string(FIXTURES_DIR) + "/" + path;
}

std::string UseLine(const std::string &name, const std::string &file, int line)
{
    return Tag(name, file, line, 'r');
}

// tests/fixtures/uses/uses.asm and other.asm, read off the source.
std::string FixtureUses()
{
    return UseLine("Elsewhere", "uses.asm", 18) + UseLine("Far", "uses.asm", 10) + UseLine("Far", "uses.asm", 13) +
           UseLine("Far", "uses.asm", 17) + UseLine("Far", "uses.asm", 35) + UseLine("Far", "uses.asm", 36) +
           UseLine("Far", "uses.asm", 42) + UseLine("Helper", "uses.asm", 9) + UseLine("Helper", "uses.asm", 12) +
           UseLine("Helper", "uses.asm", 35) + UseLine("Helper.next_u1", "uses.asm", 22) +
           UseLine("Helper.next_u2", "uses.asm", 22) + UseLine("LATER", "uses.asm", 16) +
           UseLine("Start", "other.asm", 4) + UseLine("Start.wait", "uses.asm", 30) +
           UseLine("Table", "uses.asm", 11) + UseLine("Table", "uses.asm", 19) + UseLine("Table", "uses.asm", 42) +
           UseLine("Table.end", "uses.asm", 19);
}

class UsesFile : public E2E {
protected:
    // Writes obj as a.o, runs quillmark -u uses a.o and returns the uses
    // file, expecting a clean run.
    std::string UsesOf(const Obj &obj, const std::string &what = "")
    {
        Put("a.o", obj.Bytes());
        auto r = Run({"-u", "uses", "a.o"});
        EXPECT_EQ(r.status, 0) << what;
        EXPECT_EQ(r.out + r.err, "") << what;
        return Get("uses");
    }
};

// One file node, a ROM section, and the symbols A, B, C (defined) and Ext
// (imported), so that a test lays out only its patches and assertions.
Obj Shaped()
{
    Obj obj;
    obj.nodes = {File("a.asm")};
    obj.syms = {Label("A", 0, 1, 0), Label("B", 0, 2, 0), Constant("C", 0, 3), Import("Ext")};
    obj.sects = {RomSection("Code", 3)};
    return obj;
}

Patch At(std::string expr, int32_t line, int32_t node = 0)
{
    Patch p;
    p.expr = std::move(expr);
    p.lineNo = line;
    p.nodeId = node;
    return p;
}

TEST_F(UsesFile, RealObjectsOfTwoReleases)
{
    for (const char *release : {"0.6.1", "1.0.3"}) {
        const std::string uses = Fixture(std::string("uses/uses_") + release + ".o");
        const std::string other = Fixture(std::string("uses/other_") + release + ".o");
        auto r = Run({"-r", "-f", "plain", uses, other});
        ASSERT_EQ(r.status, 0) << release;
        r = Run({"-r", "-u", "uses", uses, other});
        EXPECT_EQ(r.status, 0) << release;
        EXPECT_EQ(r.out + r.err, "") << release;
        EXPECT_EQ(Get("uses"), FixtureUses()) << release;
        EXPECT_EQ(Get("tags"), Get("plain")) << release << ": the tags do not change";
        // The order of the objects changes nothing.
        r = Run({"-r", "-m", "-u", "uses2", other, uses});
        EXPECT_EQ(r.status, 0) << release;
        EXPECT_EQ(Get("uses2"), FixtureUses()) << release << " with -m";
    }
}

// Each command line, the tags file it writes and the uses file (or none).
TEST_F(UsesFile, OptionSpellings)
{
    Put("a.o", SmallObject());
    struct Case {
        std::vector<std::string> args;
        std::string tags;
        std::string uses;
    };
    const Case cases[] = {
        {{"-u", "u", "a.o"}, "tags", "u"},
        {{"-u", "u1", "-u", "u2", "a.o"}, "tags", "u2"},
        {{"-u", "u", "-f", "t", "a.o"}, "t", "u"},
        {{"-f", "-u", "a.o"}, "-u", ""},
        {{"-u", "-f", "a.o"}, "tags", "-f"},
        {{"-r", "-u", "-r", "-f", "t", "a.o"}, "t", "-r"},
        {{"-U", "a.o"}, "tags", ""},
        {{"-uu", "a.o"}, "tags", ""},
        {{"--u", "a.o"}, "tags", ""},
    };
    for (const Case &c : cases) {
        const std::string what = testing::PrintToString(c.args);
        auto r = Run(c.args);
        EXPECT_EQ(r.status, 0) << what;
        EXPECT_EQ(r.out + r.err, "") << what;
        std::vector<std::string> expected = {"a.o", c.tags};
        if (!c.uses.empty())
            expected.push_back(c.uses);
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(Listing(), expected) << what;
        EXPECT_EQ(Get(c.tags), SmallObjectTags()) << what;
        if (!c.uses.empty()) {
            EXPECT_EQ(Get(c.uses), "") << what << ": SmallObject uses nothing";
        }
        for (const std::string &name : Listing())
            if (name != "a.o")
                remove(Path(name).c_str());
    }
}

TEST_F(UsesFile, DashULastPrintsTheUsage)
{
    auto usage = Run({});
    for (const std::vector<std::string> &args :
         {std::vector<std::string>{"-u"}, {"-a", "-r", "-u"}, {"-f", "t", "-u"}, {"-u", "u", "-u"}}) {
        auto r = Run(args);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, usage.out) << testing::PrintToString(args);
        EXPECT_EQ(r.err, "");
        EXPECT_TRUE(Listing().empty());
    }
}

// With -u every object reads as it does without: the same tags, and every
// reader message the same, with neither file written.
TEST_F(UsesFile, ObjectsReadAsWithout)
{
    for (const Example &e : AllExamples()) {
        const std::string object = std::string(EXAMPLES_DIR) + "/" + e.object;
        auto r = Run({"-u", "uses", object});
        EXPECT_EQ(r.status, 0) << e.object;
        EXPECT_EQ(r.out + r.err, "") << e.object;
        EXPECT_EQ(Get("tags"), e.tags) << e.object;
    }
    remove(Path("tags").c_str());
    remove(Path("uses").c_str());
    ExpectEveryReaderMessage(dir.path(), [&] { return Run({"-u", "uses", "in.o"}); }, "\n");
}

// Every kind of operand, each filled with bytes that would name a symbol if
// they were taken for opcodes, between uses that show the walk kept step.
TEST_F(UsesFile, EveryOperandIsSteppedOver)
{
    Obj obj = Shaped();
    obj.sects[0].patches = {At(Byte(0x80) + Long(0x01000081) + SymValue(0) +     // an integer
                                   Byte(0x51) + "\x81\x01" + Str("") + SymBank(1) +  // BANK of a section
                                   Byte(0x53) + Str("\x81") + Byte(0x54) + Str("\x50") +
                                   Byte(0x55) + Byte(0x81) + Byte(0x56) + Byte(0x50) +  // section types
                                   Byte(0x62) + Byte(0x81) + Long(0) +                 // bit mask
                                   Byte(0x00) + Byte(0x13) + Byte(0x23) + Byte(0x35) + Byte(0x42) + Byte(0x52) +
                                   Byte(0x61) + Byte(0x70) + Byte(0x73) + SymValue(3),
                               7)};
    EXPECT_EQ(UsesOf(obj), UseLine("A", "a.asm", 7) + UseLine("B", "a.asm", 7) + UseLine("Ext", "a.asm", 7));
}

TEST_F(UsesFile, WalkEndsAtAnUnknownOpcodeOrACutOperand)
{
    struct Case {
        const char *what;
        std::string expr;
        std::string uses;  // of the first patch; the second always gives C at line 9
    };
    const std::string a = UseLine("A", "a.asm", 5);
    const std::string b = UseLine("B", "a.asm", 5);
    const Case cases[] = {
        {"unknown opcode $07", SymValue(0) + Byte(0x07) + SymValue(1), a},
        {"unknown opcode $57", SymValue(0) + Byte(0x57) + SymValue(1), a},
        {"unknown opcode $63", SymValue(0) + Byte(0x63) + SymValue(1), a},
        {"unknown opcode $74", SymValue(0) + Byte(0x74) + SymValue(1), a},
        {"unknown opcode $82", SymValue(0) + Byte(0x82) + SymValue(1), a},
        {"unknown opcode $FF first", Byte(0xFF) + SymValue(0), ""},
        {"symbol index cut short", SymValue(1) + Byte(0x81) + Long(0).substr(0, 3), b},
        {"BANK operand cut short", SymValue(1) + Byte(0x50) + Long(0).substr(0, 1), b},
        {"section name without its end", SymValue(0) + Byte(0x51) + "Code", a},
        {"empty expression", "", ""},
        {"every use the same", SymValue(0) + SymBank(0) + SymValue(0), a},
        {"two names", SymValue(1) + SymValue(0) + Byte(0x01), a + b},
    };
    for (const Case &c : cases) {
        Obj obj = Shaped();
        obj.sects[0].patches = {At(c.expr, 5), At(SymValue(2), 9)};
        EXPECT_EQ(UsesOf(obj, c.what), c.uses + UseLine("C", "a.asm", 9)) << c.what;
    }
}

// What is left out: the rest of the object gives its uses all the same.
TEST_F(UsesFile, UnsoundUsesAreLeftOut)
{
    auto withImport = [](const std::string &name) {
        Obj obj = Shaped();
        obj.syms[3] = Import(name);
        obj.sects[0].patches = {At(SymValue(3), 4)};
        return obj;
    };
    struct Case {
        const char *what;
        Obj obj;
    };
    std::vector<Case> cases;
    for (int32_t index : {-1, 4, 65536, INT32_MIN}) {
        Obj obj = Shaped();
        obj.sects[0].patches = {At(SymValue(index), 4), At(SymBank(index), 4)};
        cases.push_back({"symbol index", obj});
    }
    for (int32_t node : {-1, 5, INT32_MAX}) {
        Obj obj = Shaped();
        obj.sects[0].patches = {At(SymValue(0), 4, node)};
        cases.push_back({"node index", obj});
    }
    {
        Obj obj = Shaped();
        obj.sects[0].patches = {At(SymValue(0), -1)};
        cases.push_back({"line below 0 in a file", obj});
    }
    {
        Obj obj = Shaped();
        Node rept = Rept({1});
        rept.parentId = 0;
        obj.nodes.push_back(rept);
        obj.sects[0].patches = {At(SymValue(0), -3, 1)};
        cases.push_back({"line below 0 in a repeat block", obj});
    }
    {
        Obj obj = Shaped();
        Node outside = Macro("a.asm::m");
        outside.parentId = 7;
        Node loop1 = Rept({1});
        loop1.parentId = 3;
        Node loop2 = Rept({1});
        loop2.parentId = 2;
        Node below = Macro("a.asm::n");
        below.parentId = 0;
        below.parentLine = -1;
        obj.nodes.insert(obj.nodes.end(), {outside, loop1, loop2, below});
        obj.sects[0].patches = {At(SymValue(0), 4, 1), At(SymValue(0), 4, 2), At(SymValue(0), 4, 4)};
        cases.push_back({"chains that leave the table, loop or call below 0", obj});
    }
    for (const char *name : {"Ta\tb", "Sp ace", "", "\x80high"})
        cases.push_back({"an imported name that a defined one could not have", withImport(name)});
    for (const Case &c : cases) {
        Obj obj = c.obj;
        obj.sects[0].patches.push_back(At(SymValue(1), 6));
        EXPECT_EQ(UsesOf(obj, c.what), UseLine("B", "a.asm", 6)) << c.what;
        EXPECT_EQ(Get("tags"), Tag("A", "a.asm", 1, 'f') + Tag("B", "a.asm", 2, 'f') + Tag("C", "a.asm", 3, 'd'))
            << c.what;
    }
    EXPECT_EQ(UsesOf(withImport("Ok.name#2@")), UseLine("Ok.name#2@", "a.asm", 4));
}

// A patch in a macro or a repeat block is placed as -m places a symbol:
// the outermost call's line, or the record's own line under repeat blocks.
TEST_F(UsesFile, PlacedAtTheSiteOfTheirNode)
{
    Obj obj = Shaped();
    Node inc = File("inc.asm");
    inc.parentId = 0;
    inc.parentLine = 2;
    Node call = Macro("a.asm::m");  // called at a.asm:20
    call.parentId = 0;
    call.parentLine = 20;
    Node inner = Macro("a.asm::n");  // called inside m
    inner.parentId = 2;
    inner.parentLine = 3;
    Node rept = Rept({1});  // in inc.asm
    rept.parentId = 1;
    rept.parentLine = 8;
    obj.nodes.insert(obj.nodes.end(), {inc, call, inner, rept});
    obj.sects[0].patches = {At(SymValue(0), 11, 1), At(SymValue(0), 40, 2), At(SymValue(1), 50, 3),
                            At(SymValue(2), 9, 4)};
    EXPECT_EQ(UsesOf(obj), UseLine("A", "a.asm", 20) + UseLine("A", "inc.asm", 11) + UseLine("B", "a.asm", 20) +
                               UseLine("C", "inc.asm", 9));
}

// Sorted by name, then file, both in byte order, then line as a number;
// the same use from two objects once.
TEST_F(UsesFile, SortedAndDistinct)
{
    Obj first = Shaped();
    first.syms = {Label("b", 0, 1, 0), Label("B", 0, 2, 0), Label("Bc", 0, 3, 0), Import("B")};
    first.nodes = {File("z.asm"), File("Z.asm")};
    first.nodes[1].parentId = 0;
    first.sects[0].patches = {At(SymValue(0), 100), At(SymValue(1), 100), At(SymValue(1), 9),
                              At(SymValue(2), 1),   At(SymValue(3), 9, 1), At(SymValue(3), 10)};
    Put("one.o", first.Bytes());
    Put("two.o", first.Bytes());
    auto r = Run({"-u", "uses", "one.o", "two.o"});
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(Get("uses"), UseLine("B", "Z.asm", 9) + UseLine("B", "z.asm", 9) + UseLine("B", "z.asm", 10) +
                               UseLine("B", "z.asm", 100) + UseLine("Bc", "z.asm", 1) + UseLine("b", "z.asm", 100));

    // Names that share their first sixteen bytes or more, one of exactly
    // sixteen, long ones from two objects: byte order all the same.
    const std::string head = "Sixteen_bytes_ab";  // 16 characters
    Obj second = Shaped();
    second.syms = {Label(head + ".zz", 0, 1, 0), Label(head, 0, 2, 0), Label(head + "Y", 0, 3, 0),
                   Label(head + ".a", 0, 4, 0), Import(head + ".zz" + std::string(200, 'q'))};
    second.sects[0].patches = {At(SymValue(0), 5), At(SymValue(1), 5), At(SymValue(2), 5), At(SymValue(3), 5),
                               At(SymValue(4), 5), At(SymValue(0), 4)};
    Put("one.o", second.Bytes());
    std::swap(second.syms[0], second.syms[3]);
    Put("two.o", second.Bytes());
    r = Run({"-u", "uses", "one.o", "two.o"});
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(Get("uses"), UseLine(head, "a.asm", 5) + UseLine(head + ".a", "a.asm", 4) +
                               UseLine(head + ".a", "a.asm", 5) + UseLine(head + ".zz", "a.asm", 4) +
                               UseLine(head + ".zz", "a.asm", 5) + UseLine(head + ".zz" + std::string(200, 'q'), "a.asm", 5) +
                               UseLine(head + "Y", "a.asm", 5));
}

class Assertions : public UsesFile {
protected:
    // A patch naming A at line 2, then assertions naming B at 30 and C at 31.
    static Obj WithAssertions()
    {
        Obj obj = Shaped();
        obj.sects[0].patches = {At(SymValue(0), 2)};
        obj.trailer = testobj::Assertions({AssertBytes(At(SymValue(1), 30), "B is fine"),
                                           AssertBytes(At(SymValue(2) + SymValue(1), 31), "and C")});
        return obj;
    }
};

TEST_F(Assertions, AreReadAfterTheLastSection)
{
    EXPECT_EQ(UsesOf(WithAssertions()),
              UseLine("A", "a.asm", 2) + UseLine("B", "a.asm", 30) + UseLine("B", "a.asm", 31) +
                  UseLine("C", "a.asm", 31));
}

// Cut anywhere in the second assertion (its fields, its expression, its
// message up to the zero byte): the first one's uses stay, the second's
// never count, and the run succeeds with the same tags.
TEST_F(Assertions, OneCutShortIsLeftOut)
{
    const std::string whole = WithAssertions().Bytes();
    const size_t second = AssertBytes(At(SymValue(2) + SymValue(1), 31), "and C").size();
    const std::string expected = UseLine("A", "a.asm", 2) + UseLine("B", "a.asm", 30);
    for (size_t cut = 1; cut <= second; ++cut) {
        Put("a.o", Cut(whole, cut));
        auto r = Run({"-u", "uses", "a.o"});
        EXPECT_EQ(r.status, 0) << cut;
        EXPECT_EQ(r.out + r.err, "") << cut;
        EXPECT_EQ(Get("uses"), expected) << "cut " << cut << " bytes from the end";
        EXPECT_EQ(Get("tags"), Tag("A", "a.asm", 1, 'f') + Tag("B", "a.asm", 2, 'f') + Tag("C", "a.asm", 3, 'd'));
    }
}

TEST_F(Assertions, DamagedOnesEndTheReading)
{
    const std::string first = AssertBytes(At(SymValue(1), 30));
    const std::string third = AssertBytes(At(SymValue(2), 32));
    Patch negative = At(SymValue(0), 31);
    negative.exprLen = -5;
    Patch tooLong = At(SymValue(0), 31);
    tooLong.exprLen = 1000;
    struct Case {
        const char *what;
        std::string trailer;
        std::string uses;
    };
    const std::string b = UseLine("B", "a.asm", 30);
    const std::string c = UseLine("C", "a.asm", 32);
    const Case cases[] = {
        {"no count at all", "", ""},
        {"a count cut short", Long(1).substr(0, 2), ""},
        {"a count of 0 before records", Long(0) + first, ""},
        {"a negative count", Long(-1) + first, ""},
        {"a count larger than the file holds", Long(5) + first + third, b + c},
        {"a count of INT32_MAX", Long(INT32_MAX) + first, b},
        {"a negative expression length", Long(3) + first + AssertBytes(negative) + third, b},
        {"an expression longer than the file", Long(2) + first + AssertBytes(tooLong), b},
        {"an unknown opcode still reads the record", Long(2) + AssertBytes(At(SymValue(1) + "\x07", 30)) + third,
         b + c},
    };
    for (const Case &k : cases) {
        Obj obj = Shaped();
        obj.trailer = k.trailer;
        EXPECT_EQ(UsesOf(obj, k.what), k.uses) << k.what;
    }
}

class UsesFailures : public UsesFile {};

// Paths that lead to one file are refused before anything is read: not
// even a broken object or a missing tags file for -a is reported.
TEST_F(UsesFailures, TheSameFileTwice)
{
    Put("tags", "Old\told.asm\t1;\"\td\n");
    Put("bad.o", "not an object");
    ASSERT_EQ(mkdir(Path("sub").c_str(), 0755), 0);
    ASSERT_EQ(symlink("tags", Path("link").c_str()), 0);
    ASSERT_EQ(link(Path("tags").c_str(), Path("hard").c_str()), 0);
    ASSERT_EQ(symlink("sub", Path("sublink").c_str()), 0);
    ASSERT_EQ(symlink("sub/new", Path("dangling").c_str()), 0);
    const std::vector<std::string> pairs[] = {
        {"-f", "tags", "-u", "tags"},
        {"-u", "tags"},
        {"-f", "./tags", "-u", "tags"},
        {"-f", "sub/../tags", "-u", "tags"},
        {"-f", "sub//../tags/", "-u", ".//tags"},
        {"-f", dir / "tags", "-u", "tags"},
        {"-f", "link", "-u", "tags"},
        {"-f", "hard", "-u", "tags"},
        {"-f", "sub/new", "-u", "sublink/new"},
        {"-f", "dangling", "-u", "sub/new"},
        {"-a", "-f", "missing", "-u", "missing"},
    };
    for (std::vector<std::string> args : pairs) {
        const std::string what = testing::PrintToString(args);
        args.push_back("bad.o");
        auto r = Run(args);
        EXPECT_EQ(r.status, 1) << what;
        EXPECT_EQ(r.out, "") << what;
        EXPECT_EQ(r.err, "The uses file and the tags file are the same file\n") << what;
        EXPECT_EQ(Get("tags"), "Old\told.asm\t1;\"\td\n") << what;
        EXPECT_FALSE(Has("sub/new")) << what;
        EXPECT_FALSE(Has("missing")) << what;
    }
    // Two names that only look alike are two files.
    auto r = Run({"-f", "sub/tags", "-u", "tags", "a.o"});
    EXPECT_EQ(r.err, "Error reading object file a.o: Unable to open file\n");
}

// An output that is one of the objects would destroy it (quillmark -f *.o):
// refused before anything is read or written, by the same rule as two
// outputs, and with -a too.
TEST_F(UsesFailures, AnObjectAsAnOutput)
{
    const std::string a = SmallObject(), b = SmallObject("b.asm");
    Put("a.o", a);
    Put("b.o", b);
    ASSERT_EQ(mkdir(Path("sub").c_str(), 0755), 0);
    ASSERT_EQ(symlink("a.o", Path("link.o").c_str()), 0);
    ASSERT_EQ(link(Path("a.o").c_str(), Path("hard.o").c_str()), 0);
    const std::string tagsOne = "The tags file is one of the object files\n";
    const std::string usesOne = "The uses file is one of the object files\n";
    const struct {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"-f", "a.o", "a.o", "b.o"}, tagsOne},
        {{"-f", "./b.o", "a.o", "b.o"}, tagsOne},
        {{"-f", "sub/../a.o", "a.o"}, tagsOne},
        {{"-f", dir / "a.o", "a.o"}, tagsOne},
        {{"-f", "link.o", "a.o"}, tagsOne},
        {{"-f", "hard.o", "a.o"}, tagsOne},
        {{"-f", "a.o", "link.o"}, tagsOne},
        {{"-a", "-f", "a.o", "a.o"}, tagsOne},
        {{"-u", "a.o", "a.o"}, usesOne},
        {{"-u", "./b.o", "a.o", "b.o"}, usesOne},
        {{"-f", "b.o", "-u", "a.o", "a.o", "b.o"}, usesOne},
        {{"-f", "a.o", "-u", "a.o", "a.o"}, "The uses file and the tags file are the same file\n"},
    };
    for (const auto &c : cases) {
        const std::string what = testing::PrintToString(c.args);
        auto r = Run(c.args);
        EXPECT_EQ(r.status, 1) << what;
        EXPECT_EQ(r.out, "") << what;
        EXPECT_EQ(r.err, c.err) << what;
        EXPECT_EQ(Get("a.o"), a) << what;
        EXPECT_EQ(Get("b.o"), b) << what;
        EXPECT_FALSE(Has("tags")) << what;
    }
    // A name that only looks like an object's is another file.
    auto r = Run({"-f", "sub/a.o", "-u", "a.o.uses", "a.o"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Get("sub/a.o"), SmallObjectTags());
}

// lnk/.. is the folder above lnk's target, as the system looks it up and
// as the tags file is written there: not the folder that holds lnk.
TEST_F(UsesFailures, ALinkBeforeDotDotIsFollowed)
{
    for (const char *folder : {"here", "elsewhere", "elsewhere/sub"})
        ASSERT_EQ(mkdir(Path(folder).c_str(), 0755), 0);
    ASSERT_EQ(symlink("../elsewhere/sub", Path("here/lnk").c_str()), 0);
    Put("here/a.o", SmallObject());
    Put("elsewhere/b.o", SmallObject("b.asm"));
    testenv::RunOptions inHere;
    inHere.cwd = Path("here");
    auto r = Run({"-f", "tags", "-u", "lnk/../tags", "a.o"}, inHere);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Get("here/tags"), SmallObjectTags());
    EXPECT_TRUE(Has("elsewhere/tags"));
    EXPECT_FALSE(Has("elsewhere/sub/tags"));
    r = Run({"-f", "lnk/../a.o", "a.o"}, inHere);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Get("here/a.o"), SmallObject());
    EXPECT_EQ(Get("elsewhere/a.o"), SmallObjectTags());
    // Through the link the other way round, the object is found.
    r = Run({"-f", "lnk/../b.o", "../elsewhere/b.o"}, inHere);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "The tags file is one of the object files\n");
    EXPECT_EQ(Get("elsewhere/b.o"), SmallObject("b.asm"));
    r = Run({"-f", "lnk/../../here/lnk/../t", "-u", "../elsewhere/t", "a.o"}, inHere);
    EXPECT_EQ(r.err, "The uses file and the tags file are the same file\n");
}

TEST_F(UsesFailures, UnwritableUsesFileKeepsTheTags)
{
    Put("a.o", SmallObject());
    auto r = Run({"-u", "missing/uses", "a.o"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "Cannot open uses file for writing\n");
    EXPECT_EQ(Get("tags"), SmallObjectTags());
    ASSERT_EQ(mkdir(Path("folder").c_str(), 0755), 0);
    r = Run({"-u", "folder", "a.o"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Cannot open uses file for writing\n");
#if defined(__linux__)
    Obj obj = Shaped();
    obj.sects[0].patches = {At(SymValue(0), 2)};
    Put("a.o", obj.Bytes());
    r = Run({"-u", "/dev/full", "a.o"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Error writing uses file\n");
    EXPECT_EQ(Get("tags"), Tag("A", "a.asm", 1, 'f') + Tag("B", "a.asm", 2, 'f') + Tag("C", "a.asm", 3, 'd'));
#endif
}

TEST_F(UsesFailures, AFailedObjectWritesNeitherFile)
{
    Put("tags", "Old\told.asm\t1;\"\td\n");
    Put("uses", "Old\told.asm\t1;\"\tr\n");
    Put("a.o", SmallObject());
    Put("bad.o", Cut(SmallObject(), 9));
    auto r = Run({"-u", "uses", "a.o", "bad.o"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("Error reading object file bad.o: "), std::string::npos) << r.err;
    EXPECT_EQ(Get("tags"), "Old\told.asm\t1;\"\td\n");
    EXPECT_EQ(Get("uses"), "Old\told.asm\t1;\"\tr\n");
    EXPECT_EQ(Listing(), (std::vector<std::string>{"a.o", "bad.o", "tags", "uses"}));
}

// The uses file replaces an old one in one step, and goes to devices and
// descriptors directly.
TEST_F(UsesFailures, TargetsAsForTheTagsFile)
{
    Obj obj = Shaped();
    obj.sects[0].patches = {At(SymValue(0), 2)};
    Put("a.o", obj.Bytes());
    Put("uses", "Old\told.asm\t1;\"\tr\n");
    ASSERT_EQ(chmod(Path("uses").c_str(), 0640), 0);
    auto r = Run({"-u", "uses", "a.o"});
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(Get("uses"), UseLine("A", "a.asm", 2));
    struct stat st;
    ASSERT_EQ(stat(Path("uses").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(Listing(), (std::vector<std::string>{"a.o", "tags", "uses"}));

    r = Run({"-f", "/dev/null", "-u", "/dev/stdout", "a.o"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, UseLine("A", "a.asm", 2));
    r = Run({"-u", "/dev/null", "a.o"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out + r.err, "");
}

// With -a the tags file keeps its old lines; the uses file holds this run's
// objects only.
TEST_F(UsesFailures, AppendKeepsOnlyTheTags)
{
    Obj obj = Shaped();
    obj.sects[0].patches = {At(SymValue(0), 2)};
    Put("a.o", obj.Bytes());
    Put("tags", "Old\told.asm\t1;\"\td\n");
    Put("uses", "Old\told.asm\t1;\"\tr\n");
    auto r = Run({"-a", "-u", "uses", "a.o"});
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(Get("uses"), UseLine("A", "a.asm", 2));
    EXPECT_NE(Get("tags").find("Old\t"), std::string::npos);
}

}  // namespace
