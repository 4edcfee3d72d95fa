/*
 * Builds small object files in memory, has them read and turned into tags, and compares the
 * written lines with the expected ones. ReadObjFile takes in the object and CreateCtags, which is
 * not handed it, adds its symbols to one tag set shared by the whole program. The set has to be
 * cleared between tests, and loads without a clear in between add up. Lines are expected in sorted
 * order, not in the order of the symbols.
 */
#include "tags/createctags.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "ctaglist.h"
#include "djb2.h"
#include "object/readobj.h"
#include "objwriter.h"
#include "tags/ctagset.h"
#include "tags/sortctags.h"

namespace {

using namespace testobj;
using Lines = std::vector<std::string>;

// Clearing on both sides keeps lines left by other tests out of this one, and this one's lines out
// of theirs.
class CreateCtagsTest : public ::testing::Test {
protected:
    void SetUp() override { ClearCtags(); }
    void TearDown() override { ClearCtags(); }

    // Does not clear the set, so a test can load several objects into it. The stream reads
    // straight from bytes, which therefore has to live until fclose.
    static void Load(const Obj &obj, bool macroSymbols = false)
    {
        std::string bytes = obj.Bytes();
        FILE *f = fmemopen(bytes.data(), bytes.size(), "rb");
        ASSERT_EQ(ReadObjFile(f), nullptr);
        fclose(f);
        ASSERT_EQ(CreateCtags(macroSymbols), nullptr);
    }

    static Lines Written() { return testtags::Written(); }
};

TEST_F(CreateCtagsTest, LineFormat)
{
    Obj obj;
    obj.nodes = {File("src/main.asm")};
    obj.syms = {Label("MainLoop", 0, 12, 0)};
    obj.sects = {RomSection("Code", 2)};
    Load(obj);
    EXPECT_EQ(Written(), (Lines{"MainLoop\tsrc/main.asm\t12;\"\tf"}));
}

// The low bits of the type byte decide: 2 and 3 give f, the others v. The high bits change
// nothing, so 0x43 (L9) and 0x82 (L10) give f while 0x80 (L8) gives v. A constant has no section
// and gets d.
TEST_F(CreateCtagsTest, KindLetterFollowsTheSectionType)
{
    Obj obj;
    obj.nodes = {File("a.asm")};
    // One section of every type byte worth telling apart, modifier bits too.
    const uint8_t types[] = {0, 1, 2, 3, 4, 5, 6, 7, 0x80, 0x43, 0x82};
    // i serves as section index, section id and name suffix at once, and the bound has to match
    // the length of types.
    for (int i = 0; i < 11; ++i) {
        obj.sects.push_back(RamSection(std::string("s").append(std::to_string(i)), types[i]));
        obj.syms.push_back(Label(std::string("L").append(std::to_string(i)), 0, 1, i));
    }
    obj.syms.push_back(Constant("K", 0, 1));
    Load(obj);
    EXPECT_EQ(Written(), (Lines{
                             "K\ta.asm\t1;\"\td",
                             "L0\ta.asm\t1;\"\tv",
                             "L1\ta.asm\t1;\"\tv",
                             "L10\ta.asm\t1;\"\tf",
                             "L2\ta.asm\t1;\"\tf",
                             "L3\ta.asm\t1;\"\tf",
                             "L4\ta.asm\t1;\"\tv",
                             "L5\ta.asm\t1;\"\tv",
                             "L6\ta.asm\t1;\"\tv",
                             "L7\ta.asm\t1;\"\tv",
                             "L8\ta.asm\t1;\"\tv",
                             "L9\ta.asm\t1;\"\tf",
                         }));
}

// Far is not defined here, and nodes 1 and 2 are a macro and a repeat block, so three of the five
// symbols give no line.
TEST_F(CreateCtagsTest, OnlySymbolsDefinedDirectlyInAFile)
{
    Obj obj;
    obj.nodes = {File("a.asm"), Macro("a.asm::mac"), Rept({2}), File("b.inc")};
    obj.syms = {
        Import("Far"),
        Label("InMacro", 1, 3, -1),
        Label("InRept", 2, 5, -1),
        Label("Exported", 0, 7, -1, 2),
        Label("Local", 3, 9, -1, 0),
    };
    Load(obj);
    EXPECT_EQ(Written(), (Lines{"Exported\ta.asm\t7;\"\td", "Local\tb.inc\t9;\"\td"}));
}

// With -m, the names made by macros and repeat blocks are added in index
// order among the others. That order shows where two lines of one name
// share a bucket: the one added first is written last.
TEST_F(CreateCtagsTest, MacroNamesAmongTheOthersInIndexOrder)
{
    const std::string made = "X\tb.inc\t6;\"\td";
    int32_t line = 1;
    // Reads line anew at each call, so the loop below can try line numbers until both texts agree
    // in the low eight bits of their hash, which pick the bucket.
    auto direct = [&] { return "X\ta.asm\t" + std::to_string(line) + ";\"\td"; };
    while ((ReferenceDJB2(direct().c_str()) & 0xFF) != (ReferenceDJB2(made.c_str()) & 0xFF))
        ++line;

    Obj obj;
    obj.nodes = {File("a.asm"), Macro("a.asm::m"), File("b.inc")};
    obj.nodes[1].parentId = 2;
    obj.nodes[1].parentLine = 6;
    for (bool madeFirst : {true, false}) {
        // Without this the second round would only add duplicates, which are dropped, and the
        // first round's order would remain.
        ClearCtags();
        obj.syms = {Label("X", 1, 40, -1), Label("X", 0, line, -1)};
        if (!madeFirst)
            std::swap(obj.syms[0], obj.syms[1]);
        Load(obj, true);
        EXPECT_EQ(Written(), madeFirst ? (Lines{direct(), made}) : (Lines{made, direct()}));
    }
}

// SHARED has the same name, file and line in both objects, so its second line is dropped. The two
// Init labels share only the line number, and both stay.
TEST_F(CreateCtagsTest, SameSymbolFromTwoObjectsGivesOneTag)
{
    Obj a;
    a.nodes = {File("shared.inc"), File("a.asm")};
    a.syms = {Constant("SHARED", 0, 3), Label("InitA", 1, 3, -1)};
    Obj b = a;
    b.nodes[1] = File("b.asm");
    b.syms[1] = Label("InitB", 1, 3, -1);
    Load(a);
    Load(b);
    EXPECT_EQ(Written(), (Lines{"InitA\ta.asm\t3;\"\td", "InitB\tb.asm\t3;\"\td", "SHARED\tshared.inc\t3;\"\td"}));
}

// Both names have the greatest length the reader takes and the line number has ten digits: 255 + 1
// + 255 + 1 + 10 + 4 makes 526 characters.
TEST_F(CreateCtagsTest, LongestLine)
{
    Obj obj;
    obj.nodes = {File(std::string(255, 'f'))};
    obj.syms = {Label(std::string(255, 's'), 0, INT32_MAX, -1)};
    Load(obj);
    Lines lines = Written();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], std::string(255, 's') + "\t" + std::string(255, 'f') + "\t2147483647;\"\td");
}

}  // namespace
