// Every message of the object reader, produced by a real file, printed as
// the user sees it; an existing tags file survives each of them untouched.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <string>

#include "e2e.h"
#include "objwriter.h"
#include "readercases.h"

namespace {

using namespace testobj;

class ReaderMessages : public E2E {};

TEST_F(ReaderMessages, EachMessageLeavesTheTagsFileAlone)
{
    ExpectEveryReaderMessage(dir.path(), [&] { return Run({"in.o"}); }, "\n");
}

TEST_F(ReaderMessages, MissingFile)
{
    auto r = Run({"nowhere/missing.o"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Error reading object file nowhere/missing.o: Unable to open file\n");
    EXPECT_FALSE(Has("tags"));
}

// A folder given as an object is refused as on Windows, where it cannot be
// opened, and the tags file is left alone.
TEST_F(ReaderMessages, FolderAsAnObject)
{
    Put("tags", "Old\told.asm\t1;\"\td\n");
    ASSERT_EQ(mkdir(Path("dir.o").c_str(), 0755), 0);
    auto r = Run({"dir.o"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Error reading object file dir.o: Unable to open file\n");
    EXPECT_EQ(Get("tags"), "Old\told.asm\t1;\"\td\n");
}

struct ValidCase {
    const char *what;
    std::string bytes;
    std::string tags;
};

std::vector<ValidCase> ValidCases()
{
    const std::string mainTag = "Main\ta.asm\t3;\"\tf\n";
    return {
        {"data after the last section", Base().Bytes() + "trailing bytes \xff\xff", mainTag},
        {"nothing after the last section", Cut(Base().Bytes(), 4), mainTag},
        {"macro names are not checked",
         With([](Obj &o) {
             o.nodes.push_back(Macro("a\tb \x80"));
             o.nodes.push_back(Macro(""));
         }).Bytes(),
         mainTag},
        {"imported symbol with any name", With([](Obj &o) { o.syms.push_back(Import("not an\tidentifier")); }).Bytes(),
         mainTag},
        {"names of 255", With([](Obj &o) {
             o.nodes[0].name = std::string(255, 'f');
             o.syms[0].name = std::string(255, 'L');
             o.sects[0].name = std::string(255, 'S');
         }).Bytes(),
         std::string(255, 'L') + "\t" + std::string(255, 'f') + "\t3;\"\tf\n"},
        {"zero and negative counts read nothing",
         With([](Obj &o) {
             o.nodes.push_back(Rept({}));
             o.nodes.back().depth = -7;
             o.sects[0].data = "";
             o.sects[0].size = -3;
             o.sects[0].patches = {{"", -9}, {"", 0}};
             o.sects.push_back(RomSection("NoPatches", 2, ""));
             o.sects.back().numPatches = -1;
             o.sects.push_back(RamSection("Vars", 0));
             o.syms.push_back(Label("wVar", 0, 8, 2));
         }).Bytes(),
         mainTag + "wVar\ta.asm\t8;\"\tv\n"},
        {"section id -1", With([](Obj &o) { o.syms[0].sectionId = -1; }).Bytes(), "Main\ta.asm\t3;\"\td\n"},
        // Skipped by seeking; the section after it must still be found.
        {"section data longer than a read buffer",
         With([](Obj &o) {
             o.sects[0].data = std::string(300000, '\x11');
             o.sects.push_back(RamSection("Vars", 0));
             o.syms.push_back(Label("wVar", 0, 8, 1));
         }).Bytes(),
         mainTag + "wVar\ta.asm\t8;\"\tv\n"},
        // The loop over iteration counts stops at the end of the file; with
        // nothing else due, the file is complete.
        {"huge repeat depth, nothing after it",
         HeaderBytes(With([](Obj &o) {
             o.nodes = {Rept({})};
             o.syms = {};
             o.sects = {};
         })) + Long(-1) + Long(0) + Byte(0) + Long(INT32_MAX) + Long(5),
         ""},
    };
}

TEST_F(ReaderMessages, ValidEdgesAreRead)
{
    for (const ValidCase &c : ValidCases()) {
        Put("in.o", c.bytes);
        auto r = Run({"in.o"});
        EXPECT_EQ(r.status, 0) << c.what;
        EXPECT_EQ(r.out + r.err, "") << c.what;
        EXPECT_EQ(Get("tags"), c.tags) << c.what;
    }
}

}  // namespace

namespace {

// A large project's main object: 40,000 macro nodes with long names, far
// more than a mebibyte of strings, with labels beside them.
TEST_F(ReaderMessages, ObjectWithMegabytesOfNames)
{
    Obj obj;
    obj.nodes = {File("main.asm")};
    for (int i = 0; i < 40000; ++i) {
        obj.nodes.push_back(Macro("macros/long_macro_file_name.asm::" + std::string(180, 'm') + std::to_string(i)));
        obj.syms.push_back(Label(std::string("InMacro").append(std::to_string(i)), i + 1, 5, -1));
    }
    obj.syms.push_back(Label("First", 0, 1, -1));
    obj.syms.push_back(Label("Last", 0, 40001, -1));
    std::string bytes = obj.Bytes();
    ASSERT_GT(bytes.size(), size_t{8} << 20);
    Put("big.o", bytes);
    auto r = Run({"big.o"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(Get("tags"), "First\tmain.asm\t1;\"\td\nLast\tmain.asm\t40001;\"\td\n");
}

}  // namespace
