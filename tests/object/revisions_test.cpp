// Crafted objects for what differs between revisions 9 and 13, read as -r
// reads them, and refused as the default refuses them.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <string>

#include "object/objtables.h"
#include "object/readobj.h"
#include "ctaglist.h"
#include "object/stringpool.h"
#include "objwriter.h"
#include "tags/createctags.h"
#include "tags/ctagset.h"

namespace {

using namespace testobj;

const char *Read(const std::string &bytes, bool laterRevisions = true)
{
    FILE *f = fmemopen(const_cast<char *>(bytes.data()), bytes.size(), "rb");
    const char *err = ReadObjFile(f, laterRevisions);
    fclose(f);
    return err;
}

// One node of the given type byte and name (node 0), one file node for the
// label, one ROM section and a RAM section after it.
Obj WithNode(int32_t revision, uint8_t type, const std::string &name)
{
    Obj obj;
    obj.rev = revision;
    Node node = type & 0x7F ? Node{type, name, {}, {}} : Node{type, "", {7}, {}};
    obj.nodes = {node, File("main.asm")};
    obj.syms = {Label("OnNode", 0, 4, 0), Label("OnFile", 1, 9, 0)};
    Sect rom = RomSection("Code", 3, "\x01\x02");
    rom.patches = {{"\x01\x00\x00\x00\x00", {}}};
    obj.sects = {rom, RamSection("After", 1)};
    return obj;
}

TEST(Revisions, OnlyNineWithoutTheOptionAndNineToThirteenWithIt)
{
    for (int32_t revision = 7; revision <= 15; ++revision) {
        const std::string bytes = WithNode(revision, 1, "a.asm").Bytes();
        const bool later = revision >= 9 && revision <= 13;
        EXPECT_STREQ(Read(bytes, true), later ? nullptr : "Invalid revision number") << revision;
        EXPECT_STREQ(Read(bytes, false), revision == 9 ? nullptr : "Invalid revision number") << revision;
    }
    EXPECT_STREQ(Read(WithNode(INT32_MIN, 1, "a.asm").Bytes()), "Invalid revision number");
}

// From revision 11 each section holds its node id and line after its name;
// the section after the first is found only if they were read.
TEST(Revisions, SectionRecordsOfEveryRevision)
{
    for (int32_t revision = 9; revision <= 13; ++revision) {
        Obj obj = WithNode(revision, 1, "a.asm");
        obj.sects[0].nodeId = 1;
        obj.sects[0].line = 0x7FFFFFFF;  // never checked
        obj.sects[1].nodeId = -5;
        ASSERT_EQ(Read(obj.Bytes()), nullptr) << revision;
        ASSERT_EQ(numSections, 2);
        EXPECT_STREQ(sections[0].name, "Code");
        EXPECT_EQ(sections[0].size, 2);
        EXPECT_EQ(sections[0].type, kSectRom0);
        EXPECT_EQ(sections[0].numPatches, 1);
        EXPECT_STREQ(sections[1].name, "After");
        EXPECT_EQ(sections[1].type, 1);
    }
}

// Cut anywhere inside the two new LONGs, the section's type byte is read at
// the end of the file.
TEST(Revisions, FileEndingInsideTheSectionsNodeAndLine)
{
    for (int32_t revision : {11, 12, 13}) {
        Obj obj = WithNode(revision, 1, "a.asm");
        obj.sects.resize(1);
        std::string upToSections = obj.Bytes();
        upToSections.resize(upToSections.size() - SectBytes(obj.sects[0], revision).size() - obj.trailer.size());
        const std::string head = upToSections + Str("Code");
        for (size_t kept = 0; kept <= 8; ++kept) {
            const std::string bytes = head + (Long(1) + Long(5)).substr(0, kept);
            EXPECT_STREQ(Read(bytes), "Invalid section type") << revision << ", " << kept << " bytes";
        }
    }
}

// The type byte: bit 7 is a quiet flag in revision 13 only; every other
// value, the end of the file included, is refused.
TEST(Revisions, NodeTypeBytes)
{
    struct {
        uint8_t byte;
        int32_t firstValid, lastValid;  // the revisions that read it
        uint8_t type;
    } cases[] = {
        {0x00, 9, 13, kNodeRept}, {0x01, 9, 13, kNodeFile}, {0x02, 9, 13, kNodeMacro},
        {0x80, 13, 13, kNodeRept}, {0x81, 13, 13, kNodeFile}, {0x82, 13, 13, kNodeMacro},
        {0x03, 0, -1, 0}, {0x83, 0, -1, 0}, {0x7F, 0, -1, 0}, {0xFF, 0, -1, 0}, {0x40, 0, -1, 0}, {0xC1, 0, -1, 0},
    };
    for (auto &c : cases) {
        for (int32_t revision = 9; revision <= 13; ++revision) {
            const char *err = Read(WithNode(revision, c.byte, "main.asm::m").Bytes());
            if (revision < c.firstValid || revision > c.lastValid) {
                EXPECT_STREQ(err, "Invalid node type") << int(c.byte) << " in " << revision;
                continue;
            }
            ASSERT_EQ(err, nullptr) << int(c.byte) << " in " << revision;
            EXPECT_EQ(nodes[0].type, c.type) << int(c.byte) << " in " << revision;
        }
    }
    for (int32_t revision = 9; revision <= 13; ++revision) {
        Obj obj = WithNode(revision, 1, "a.asm");
        const std::string nodes = HeaderBytes(obj) + NodeBytes(obj.nodes[1], revision);
        EXPECT_STREQ(Read(nodes + Long(-1) + Long(0)), "Invalid node type") << revision;
    }
}

// The tag lines of obj, or the reader's message.
std::vector<std::string> TagsOf(const Obj &obj)
{
    ClearCtags();
    const std::string bytes = obj.Bytes();
    if (const char *err = Read(bytes))
        return {err};
    EXPECT_EQ(CreateCtags(), nullptr);
    return testtags::Written();
}

// Quiet nodes are what they would be without the flag: a quiet file's
// symbols are tagged and its name is checked, a quiet macro's or repeat
// block's are not.
TEST(Revisions, QuietNodesOfEachType)
{
    const std::string onFile = "OnFile\tmain.asm\t9;\"\tf";
    EXPECT_EQ(TagsOf(WithNode(13, 0x80, "")), (std::vector<std::string>{onFile}));
    EXPECT_EQ(TagsOf(WithNode(13, 0x82, "main.asm::m")), (std::vector<std::string>{onFile}));
    EXPECT_EQ(TagsOf(WithNode(13, 0x81, "inc/q.inc")),
              (std::vector<std::string>{onFile, "OnNode\tinc/q.inc\t4;\"\tf"}));
    EXPECT_EQ(TagsOf(WithNode(13, 0x81, "bad\tname")), (std::vector<std::string>{"Invalid filename"}));
    EXPECT_EQ(TagsOf(WithNode(13, 0x81, "")), (std::vector<std::string>{"Invalid filename"}));
}

// Revisions 10 and 11 as 0.8.0 and 0.9.0 wrote them: a type-2 node without
// "::" is a source file. In 9, 12 and 13 type 2 is always a macro.
TEST(Revisions, MacroTypedFileNodes)
{
    const std::string onFile = "OnFile\tmain.asm\t9;\"\tf";
    const std::vector<std::string> macro = {onFile};
    struct {
        std::string name;
        std::vector<std::string> asFile;  // in revisions 10 and 11
    } cases[] = {
        {"inc/hw.inc", {onFile, "OnNode\tinc/hw.inc\t4;\"\tf"}},
        {"src dir/a b.asm", {onFile, "OnNode\tsrc dir/a b.asm\t4;\"\tf"}},
        {"main.asm::m", macro},
        {"main.asm::REPT~1::m", macro},
        {"::", macro},
        {"a:b.asm", {onFile, "OnNode\ta:b.asm\t4;\"\tf"}},
        {"bad\tname.asm", {"Invalid filename"}},
        {"bad\tname::m", macro},
        {"caf\xc3\xa9.asm", {"Invalid filename"}},
        {"", {"Invalid filename"}},
    };
    for (auto &c : cases) {
        for (int32_t revision = 9; revision <= 13; ++revision) {
            const bool asFile = revision == 10 || revision == 11;
            EXPECT_EQ(TagsOf(WithNode(revision, 2, c.name)), asFile ? c.asFile : macro)
                << "\"" << c.name << "\" in " << revision;
        }
    }
}

// Names keep their limit of 255 characters in every revision.
TEST(Revisions, NamesOf256CharactersAreRefusedInEveryRevision)
{
    for (int32_t revision = 9; revision <= 13; ++revision) {
        Obj obj = WithNode(revision, 1, "a.asm");
        obj.syms[1].name = std::string(255, 'L');
        EXPECT_EQ(Read(obj.Bytes()), nullptr) << revision;
        obj.syms[1].name += 'L';
        EXPECT_STREQ(Read(obj.Bytes()), "Error reading symbol name") << revision;
        EXPECT_STREQ(error_ReadStr, "Exceeded max string length") << revision;
    }
}

// The header peek sizes the tag set only for what the reader reads.
TEST(Revisions, HeaderPeekAcceptsWhatTheReaderAccepts)
{
    char path[] = "/tmp/quillmark-rev-XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    for (int32_t revision = 8; revision <= 14; ++revision) {
        const std::string bytes = WithNode(revision, 1, "a.asm").Bytes();
        FILE *f = fopen(path, "wb");
        fwrite(bytes.data(), 1, bytes.size(), f);
        fclose(f);
        const bool later = revision >= 9 && revision <= 13;
        EXPECT_EQ(MaxLinesOfObj(path, true), later ? 2u : 0u) << revision;
        EXPECT_EQ(MaxLinesOfObj(path, false), revision == 9 ? 2u : 0u) << revision;
        EXPECT_EQ(MaxLinesOfObj(path), revision == 9 ? 2u : 0u) << revision;
    }
    remove(path);
}

}  // namespace
