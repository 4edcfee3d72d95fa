// The command line, run as a user would: exit status, both output streams
// and the files left behind.
#include <gtest/gtest.h>

#include "e2e.h"
#include "objwriter.h"

namespace {

using Names = std::vector<std::string>;

// Compared as a whole with standard output, so any change of wording, spacing or blank lines in
// the program's text has to be made here too.
const char kUsage[] =
    "Valtrop's ctags for RGBDS\n"
    "Usage:\n"
    "quillmark [options] [object files]\n"
    "\n"
    "Options:\n"
    "-f <file>             Specify an output file (default \"tags\")\n"
    "-a                    tags generated from the specified files should be appended\n"
    "                      to those already present in the tag file\n"
    "\n";

class CmdLine : public E2E {
protected:
    void SetUp() override { Put("a.o", SmallObject()); }
};

TEST_F(CmdLine, UsageWhenAskedForNothing)
{
    // A -f with no argument after it asks for usage even when a complete -f came earlier: in the
    // fourth case "out" was already named, yet the listing must show that it was not created.
    const std::vector<std::string> asks[] = {{}, {"-f"}, {"-a", "-f"}, {"-f", "out", "-x", "-f"}, {"-m", "-r", "-f"}};
    for (auto &args : asks) {
        auto r = Run(args);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, kUsage);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(Listing(), Names{"a.o"}) << "nothing is written";
    }
}

TEST_F(CmdLine, DefaultTagsFileAndIgnoredOptions)
{
    // Letters are not split or bundled. If "-af" were read as -a and -f, a.o would become the
    // output file; instead the whole word is passed over and a.o is still read as an object.
    const std::vector<std::string> runs[] = {{"a.o"}, {"-x", "a.o"}, {"-ffoo", "a.o"}, {"-af", "a.o"}, {"-", "a.o"}};
    for (auto &args : runs) {
        auto r = Run(args);
        EXPECT_EQ(r.status, 0) << args[0];
        EXPECT_EQ(r.out + r.err, "");
        EXPECT_EQ(Get("tags"), SmallObjectTags()) << args[0];
        EXPECT_EQ(Listing(), (Names{"a.o", "tags"}));
    }
}

TEST_F(CmdLine, UnknownOptionAloneWritesAnEmptyTagsFile)
{
    // An unrecognised option counts as neither a path nor a request for usage, so the run goes on
    // with no objects and writes a file with no lines.
    auto r = Run({"-h"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out + r.err, "");
    EXPECT_EQ(Get("tags"), "");
}

TEST_F(CmdLine, TagsFileFromTheLastDashF)
{
    auto r = Run({"-f", "one", "-f", "two", "a.o"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(Get("two"), SmallObjectTags());
    EXPECT_EQ(Listing(), (Names{"a.o", "two"}));

    // Here -f has its value, so this is a run with nothing to read and not a call for usage.
    r = Run({"-f", "empty"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(Get("empty"), "");
}

TEST_F(CmdLine, DashFTakesTheNextArgumentWhateverItIs)
{
    // Because -f consumes "-a" as a file name, append mode is not switched on and the default file
    // is not touched.
    auto r = Run({"-f", "-a", "a.o"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out + r.err, "");
    EXPECT_EQ(Get("-a"), SmallObjectTags());
    EXPECT_FALSE(Has("tags"));
}

TEST_F(CmdLine, EverythingAfterTheFirstPathIsAPath)
{
    Put("tags", "old\n");
    // a.o is valid and is read first, so the error comes from the second argument. In the second
    // run the message names -f, and x is not reached.
    const std::pair<std::vector<std::string>, std::string> runs[] = {
        {{"a.o", "-a"}, "Error reading object file -a: Unable to open file\n"},
        {{"a.o", "-f", "x"}, "Error reading object file -f: Unable to open file\n"},
    };
    for (auto &[args, message] : runs) {
        auto r = Run(args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, message);
        EXPECT_EQ(Get("tags"), "old\n");
        EXPECT_EQ(Listing(), (Names{"a.o", "tags"}));
    }
}

TEST_F(CmdLine, SecondObjectInvalidStopsBeforeWriting)
{
    Put("tags", "old\n");
    Put("bad.o", "RGB8");
    Put("b.o", SmallObject("b.asm"));
    // a.o has been read without error by the time bad.o fails, so unchanged tags show that nothing
    // is written until every object has been read.
    auto r = Run({"a.o", "bad.o", "b.o"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Error reading object file bad.o: Invalid magic number\n");
    EXPECT_EQ(Get("tags"), "old\n");
}

TEST_F(CmdLine, SymbolNameOf256CharactersIsReported)
{
    using namespace testobj;
    Obj obj;
    obj.nodes = {File("a.asm")};
    obj.syms = {Constant(std::string(256, 'n'), 0, 1)};
    Put("long.o", obj.Bytes());
    auto r = Run({"long.o"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Error reading object file long.o: Error reading symbol name (Exceeded max string length)\n");
    EXPECT_FALSE(Has("tags"));
}

}  // namespace
