// Append mode: the tags already in the file are kept beside the new ones.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>

#include "e2e.h"
#include "objwriter.h"

namespace {

using namespace testobj;
using Names = std::vector<std::string>;

const char kLoadError[] = "Error parsing tags file (append mode): ";

class Append : public E2E {
protected:
    void SetUp() override { Put("a.o", SmallObject()); }

    // Runs -a over the given tags file content; returns the result.
    testenv::Result AppendTo(const std::string &content, const std::vector<std::string> &objects = {"a.o"})
    {
        Put("tags", content);
        std::vector<std::string> args = {"-a"};
        args.insert(args.end(), objects.begin(), objects.end());
        return Run(args);
    }
};

TEST_F(Append, NoTagsFileYet)
{
    auto r = Run({"-a", "a.o"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, std::string(kLoadError) + "Cant open tags file for reading");
    EXPECT_EQ(Listing(), Names{"a.o"});
}

TEST_F(Append, EmptyTagsFile)
{
    auto r = AppendTo("");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out + r.err, "");
    EXPECT_EQ(Get("tags"), SmallObjectTags());
}

TEST_F(Append, OnlyTheLoadedLines)
{
    auto r = AppendTo("b\tb.c\t1\na\ta.c\t2\n", {});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(Get("tags"), "a\ta.c\t2\nb\tb.c\t1\n");
}

TEST_F(Append, OtherGeneratorsLinesAreKept)
{
    const std::string other =
        "!_TAG_FILE_FORMAT\t2\t/extended format; --format=1 will not append ;\" to lines/\n"
        "!_TAG_FILE_SORTED\t1\t/0=unsorted, 1=sorted, 2=foldcase/\n"
        "Main\tsrc/menu.c\t/^void Main(void)$/;\"\tf\n"
        "helper\tsrc/util.c\t/^static int helper(int x)$/;\"\tf\tfile:\n"
        "width field\tsrc/ui.c\t42\n";
    auto r = AppendTo(other);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    // Names in byte order; of the two "Main" lines (in different buckets)
    // the loaded one comes first.
    EXPECT_EQ(Get("tags"),
              "!_TAG_FILE_FORMAT\t2\t/extended format; --format=1 will not append ;\" to lines/\n"
              "!_TAG_FILE_SORTED\t1\t/0=unsorted, 1=sorted, 2=foldcase/\n"
              "COUNT\ta.asm\t1;\"\td\n"
              "Main\tsrc/menu.c\t/^void Main(void)$/;\"\tf\n"
              "Main\ta.asm\t3;\"\tf\n"
              "helper\tsrc/util.c\t/^static int helper(int x)$/;\"\tf\tfile:\n"
              "width field\tsrc/ui.c\t42\n");
}

TEST_F(Append, DuplicatesAreDroppedAndChangedSymbolsKeptTwice)
{
    // The loaded file holds a line twice, a line that a.o gives again, and
    // an old position of Main. The two Main lines hash to buckets 74 and
    // 203, which puts the old one first.
    const std::string old = "Main\ta.asm\t2;\"\tf\n"
                            "Main\ta.asm\t3;\"\tf\n"
                            "X\tx.asm\t1;\"\td\n"
                            "X\tx.asm\t1;\"\td\n";
    auto r = AppendTo(old);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(Get("tags"), "COUNT\ta.asm\t1;\"\td\n"
                           "Main\ta.asm\t2;\"\tf\n"
                           "Main\ta.asm\t3;\"\tf\n"
                           "X\tx.asm\t1;\"\td\n");
}

TEST_F(Append, RunningAgainKeepsTheSameLines)
{
    // Two objects that define Init at the same line of files whose lines
    // hash to one bucket, and the example objects.
    Obj aa, hz;
    aa.nodes = {File("aa.asm")};
    aa.syms = {Label("Init", 0, 3, 0)};
    aa.sects = {RomSection("A", 3)};
    hz = aa;
    hz.nodes = {File("hz.asm")};
    Put("aa.o", aa.Bytes());
    Put("hz.o", hz.Bytes());
    std::vector<std::string> args = {"aa.o", "hz.o"};
    for (const char *ex : {"rom_labels.o", "pair_a.o", "pair_b.o", "constants.o"})
        args.push_back(std::string(EXAMPLES_DIR) + "/" + ex);
    auto r = Run(args);
    ASSERT_EQ(r.status, 0);
    const std::string first = Get("tags");
    // Equal names from one bucket come out in the reverse of the order in
    // which they were added: hz.asm's line was added last.
    ASSERT_NE(first.find("Init\thz.asm\t3;\"\tf\nInit\taa.asm\t3;\"\tf\n"), std::string::npos);

    args.insert(args.begin(), "-a");
    r = Run(args);
    ASSERT_EQ(r.status, 0);
    const std::string second = Get("tags");
    EXPECT_EQ(second.size(), first.size());
    // Loaded in the written order, so those two are now added the other way
    // round; every other line stays where it was.
    std::string flipped = first;
    size_t at = flipped.find("Init\thz.asm");
    flipped.replace(at, 2 * std::string("Init\thz.asm\t3;\"\tf\n").size(),
                    "Init\taa.asm\t3;\"\tf\nInit\thz.asm\t3;\"\tf\n");
    EXPECT_EQ(second, flipped);

    r = Run(args);
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(Get("tags"), first);
}

TEST_F(Append, EmptyLinesAreSkipped)
{
    auto r = AppendTo("\nb\tb.c\t1\n\n\na\ta.c\t2\n\n", {});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(Get("tags"), "a\ta.c\t2\nb\tb.c\t1\n");
}

TEST_F(Append, CarriageReturnLineEnds)
{
    auto r = AppendTo("b\tb.c\t1\r\na\ta.c\t2\r\nCOUNT\ta.asm\t1;\"\td\r\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(Get("tags"), "COUNT\ta.asm\t1;\"\td\n" "Main\ta.asm\t3;\"\tf\n" "a\ta.c\t2\n" "b\tb.c\t1\n");

    // A carriage return elsewhere is part of the line.
    r = AppendTo("a\ta.c\t2\r;\"\tf\n", {});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(Get("tags"), "a\ta.c\t2\r;\"\tf\n");
}

TEST_F(Append, ZeroBytesInFileAndAddressAreKeptWhole)
{
    const std::string lines = std::string("n\tf\0a\t1\n", 8) + std::string("n\tf\0b\t1\n", 8) +
                              std::string("m\tf\t1\0x\n", 8);
    auto r = AppendTo(lines, {});
    EXPECT_EQ(r.status, 0);
    std::string written = Get("tags");
    EXPECT_EQ(written.size(), lines.size());
    EXPECT_EQ(written.substr(0, 8), std::string("m\tf\t1\0x\n", 8));
    EXPECT_NE(written.find(std::string("n\tf\0a\t1\n", 8)), std::string::npos);
    EXPECT_NE(written.find(std::string("n\tf\0b\t1\n", 8)), std::string::npos);
}

TEST_F(Append, LongestLine)
{
    const std::string name(4095 - 4, 'n');
    auto r = AppendTo(name + "\tf\t1\n", {});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(Get("tags"), name + "\tf\t1\n");
    r = AppendTo(name + "\tf\t1\r\n", {});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(Get("tags"), name + "\tf\t1\n");
}

TEST_F(Append, NameFieldRules)
{
    struct {
        std::string line;
        bool valid;
    } cases[] = {
        {"has space\tf\t1", true},
        {"~\tf\t1", true},
        {"!bang\tf\t1", true},
        {"tilde\x7f\tf\t1", false},
        {"caf\xc3\xa9\tf\t1", false},
        {"\x80\tf\t1", false},
        {std::string("a\0b\tf\t1", 7), false},
        {"a\x1f\tf\t1", false},
        {"\tf\t1", false},
        {"n\t\t1", false},
        {"n\tf\t", false},
        {"n\tf\t\tkind", false},
        {"n\tf", false},
        {"n", false},
        {"n\tf\t1", true},
        {"n\tf\t1\t", true},
        {"n\tf\t1\t\x80\x01 anything\t\t", true},
        {"n\t\x80\x01\x7f\t\x90", true},
    };
    for (auto &c : cases) {
        const std::string content = "first\tf\t1\n" + c.line + "\nlast\tf\t1\n";
        auto r = AppendTo(content, {});
        if (c.valid) {
            EXPECT_EQ(r.status, 0) << c.line;
            EXPECT_EQ(r.err, "") << c.line;
        } else {
            EXPECT_EQ(r.status, 1) << c.line;
            EXPECT_EQ(r.err, std::string(kLoadError) + "Read invalid tag line") << c.line;
            EXPECT_EQ(Get("tags"), content) << c.line;
        }
    }
}

TEST_F(Append, FailuresLeaveTheTagsFileAlone)
{
    const std::string good = "a\ta.c\t1\n";
    struct {
        const char *what;
        std::string content;
        const char *message;
    } cases[] = {
        {"no final newline", good + "b\tb.c\t2", "Unexpected end-of-file while reading tags"},
        {"no final newline, CR", good + "b\tb.c\t2\r", "Unexpected end-of-file while reading tags"},
        {"line of 4096", good + std::string(4096 - 4, 'n') + "\tf\t1\n", "Unexpected end-of-file while reading tags"},
        {"line of 4096, CRLF", good + std::string(4096 - 4, 'n') + "\tf\t1\r\n",
         "Unexpected end-of-file while reading tags"},
        {"invalid line", good + "\tf\t1\n", "Read invalid tag line"},
    };
    for (auto &c : cases) {
        auto r = AppendTo(c.content);
        EXPECT_EQ(r.status, 1) << c.what;
        EXPECT_EQ(r.out, "") << c.what;
        EXPECT_EQ(r.err, std::string(kLoadError) + c.message) << c.what;
        EXPECT_EQ(Get("tags"), c.content) << c.what;
        EXPECT_EQ(Listing(), (Names{"a.o", "tags"})) << c.what;
    }
}

#if defined(__linux__)
TEST_F(Append, ReadErrorAtTheStartOfALine)
{
    // Opens, but its first read fails (EIO: nothing is mapped at address 0).
    auto r = Run({"-a", "-f", "/proc/self/mem", "a.o"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, std::string(kLoadError) + "I/O error reading tags file");
}
#endif

// A folder is not a tags file to load, as on Windows.
TEST_F(Append, FolderAsTheTagsFile)
{
    ASSERT_EQ(mkdir(Path("tagsdir").c_str(), 0755), 0);
    auto r = Run({"-a", "-f", "tagsdir", "a.o"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, std::string(kLoadError) + "Cant open tags file for reading");
    EXPECT_EQ(Listing(), (Names{"a.o", "tagsdir"}));
}

TEST_F(Append, ObjectFailureAfterLoadingLeavesTheFileAlone)
{
    Put("bad.o", "RGB9");
    auto r = AppendTo("a\ta.c\t1\n", {"a.o", "bad.o"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Error reading object file bad.o: Invalid revision number\n");
    EXPECT_EQ(Get("tags"), "a\ta.c\t1\n");
}

TEST_F(Append, DashFBeforeDashA)
{
    Put("other", "z\tz.c\t1\n");
    auto r = Run({"-f", "other", "-a", "a.o"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(Get("other"), SmallObjectTags() + "z\tz.c\t1\n");
    EXPECT_FALSE(Has("tags"));
}

}  // namespace
