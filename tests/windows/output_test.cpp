// What quillmark.exe writes: the Linux build's bytes with CR LF line ends,
// for tags files, the usage text and messages; wildcards expanded by the
// runtime; -a over LF and CR LF files; paths in any script; devices.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "wine.h"
#include "objwriter.h"

namespace {

const std::vector<std::string> kExamples = {
    "big.o",    "constants.o", "fragment.o",     "imports.o",    "include_main.o", "macro_rept.o", "name255.o",
    "pair_a.o", "pair_b.o",    "ram_sections.o", "rom_labels.o", "space_path.o",   "union.o"};

std::string Example(const std::string &name)
{
    return testenv::ReadFile(std::string(EXAMPLES_DIR) + "/" + name);
}

// The arguments front, then rest.
std::vector<std::string> Args(std::vector<std::string> front, const std::vector<std::string> &rest)
{
    front.insert(front.end(), rest.begin(), rest.end());
    return front;
}

// A run in dir.
testenv::RunOptions In(const std::string &dir)
{
    testenv::RunOptions opts;
    opts.cwd = dir;
    return opts;
}

// The Linux build's tags file for args, run in dir, over a tags file that
// holds existing before the run.
std::string LinuxTags(const std::vector<std::string> &args, const std::string &dir, const std::string &existing = "")
{
    testenv::TempDir out;
    testenv::WriteFile(out / "tags", existing);
    auto r = testenv::Run(Args({"-f", out / "tags"}, args), In(dir));
    EXPECT_EQ(r.status, 0) << r.err;
    return testenv::ReadFile(out / "tags");
}

class WindowsOutput : public Wine {};

TEST_F(WindowsOutput, ExamplesGiveTheLinuxTagsFileWithCrLf)
{
    Put("tags", "Old\told.asm\t1;\"\td\n");
    auto r = RunExe(Args({"-f", Path("tags")}, kExamples), In(EXAMPLES_DIR));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, "");
    const std::string linux = LinuxTags(kExamples, EXAMPLES_DIR);
    ASSERT_GT(linux.size(), 100000u);
    EXPECT_EQ(Get("tags"), Crlf(linux));
    EXPECT_EQ(Listing(), std::vector<std::string>{"tags"});
}

// RGBDS 1.0.3's objects (revision 13, quiet nodes among them): with -r the
// Linux build's tags, without it the Linux build's refusal.
TEST_F(WindowsOutput, LaterRevisionsWithR)
{
    const std::string release = std::string(FIXTURES_DIR) + "/revisions/1.0.3";
    const std::vector<std::string> objects = {release + "/rom_labels.o", release + "/include_main.o",
                                              std::string(FIXTURES_DIR) + "/revisions/1.0.3-quiet/quiet.o",
                                              std::string(EXAMPLES_DIR) + "/constants.o"};
    auto r = RunExe(Args({"-r", "-f", Path("tags")}, objects), In(release));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const std::string linux = LinuxTags(Args({"-r"}, objects), release);
    ASSERT_NE(linux.find("Main.loop\t"), std::string::npos);
    EXPECT_EQ(Get("tags"), Crlf(linux));

    Put("tags", "Old\told.asm\t1;\"\td\r\n");
    r = RunExe({"-f", Path("tags"), objects[0]}, In(release));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Error reading object file " + objects[0] + ": Invalid revision number\r\n");
    EXPECT_EQ(Get("tags"), "Old\told.asm\t1;\"\td\r\n");
    EXPECT_EQ(Listing(), std::vector<std::string>{"tags"});
}

// An object of 1.0.3 whose node and symbol tables are larger than
// revision 9 allows: with -r -m -u the Linux build's tags and uses.
TEST_F(WindowsOutput, LargeTablesWithR)
{
    testenv::TempDir objs;
    const std::string packed = std::string(FIXTURES_DIR) + "/large/nodes_1.0.3.o.xz";
    auto unpacked = testenv::RunProgram({"/bin/sh", "-c", "xz -dc \"$0\" > \"$1\"", packed, objs / "nodes.o"}, {});
    ASSERT_EQ(unpacked.status, 0) << unpacked.err;
    auto r = RunExe({"-r", "-m", "-f", Path("tags"), "-u", Path("uses"), "nodes.o"}, In(objs.path()));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out + r.err, "");
    testenv::TempDir out;
    auto linux = testenv::Run({"-r", "-m", "-f", out / "tags", "-u", out / "uses", "nodes.o"}, In(objs.path()));
    ASSERT_EQ(linux.status, 0) << linux.err;
    const std::string tags = testenv::ReadFile(out / "tags");
    ASSERT_NE(tags.find("NodesStart.n_u70000\tnodes.asm\t7;\"\tf\n"), std::string::npos);
    EXPECT_TRUE(Get("tags") == Crlf(tags)) << "the tags differ";
    EXPECT_EQ(Get("uses"), Crlf(testenv::ReadFile(out / "uses")));
}

// -m: the names that macros and repeat blocks define, from objects of
// 0.6.1 and 1.0.3, as the Linux build tags them; without -m, none of them.
TEST_F(WindowsOutput, MacroNamesWithM)
{
    const std::string folder = std::string(FIXTURES_DIR) + "/macros";
    const std::vector<std::string> objects = {"macros_0.6.1.o", "macros_1.0.3.o",
                                              std::string(EXAMPLES_DIR) + "/macro_rept.o"};
    for (const std::vector<std::string> &options : {std::vector<std::string>{"-r", "-m"}, {"-r"}}) {
        const std::vector<std::string> args = Args(options, objects);
        auto r = RunExe(Args({"-f", Path("tags")}, args), In(folder));
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out + r.err, "");
        const std::string linux = LinuxTags(args, folder);
        const bool made = linux.find("wTempMonDVs\tmacros.asm\t27;\"\tv\n") != std::string::npos;
        EXPECT_EQ(made, options.size() == 2);
        EXPECT_NE(linux.find("wTempMon\tmacros.asm\t27;\"\tv\n"), std::string::npos);
        EXPECT_EQ(Get("tags"), Crlf(linux));
    }
}

// -u: the uses file of real objects of 0.6.1 and 1.0.3, the Linux build's
// bytes with CR LF; the same file given twice refused, also when the two
// names differ only in case, as Windows' names do; an unwritable uses file.
TEST_F(WindowsOutput, UsesFileWithU)
{
    const std::string folder = std::string(FIXTURES_DIR) + "/uses";
    const std::vector<std::string> args = {"-r", "-m", "uses_0.6.1.o", "other_0.6.1.o", "uses_1.0.3.o",
                                           "other_1.0.3.o", std::string(EXAMPLES_DIR) + "/imports.o"};
    auto r = RunExe(Args({"-f", Path("tags"), "-u", Path("uses")}, args), In(folder));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out + r.err, "");
    testenv::TempDir out;
    auto linux = testenv::Run(Args({"-f", out / "tags", "-u", out / "uses"}, args), In(folder));
    ASSERT_EQ(linux.status, 0) << linux.err;
    const std::string uses = testenv::ReadFile(out / "uses");
    ASSERT_NE(uses.find("Far\tuses.asm\t17;\"\tr\n"), std::string::npos);
    EXPECT_EQ(Get("uses"), Crlf(uses));
    EXPECT_EQ(Get("tags"), Crlf(testenv::ReadFile(out / "tags")));

    Put("a.o", SmallObject());
    for (const std::vector<std::string> &same : {std::vector<std::string>{"-f", "tags", "-u", "TAGS", "a.o"},
                                                {"-f", "sub\\..\\tags", "-u", "./tags", "a.o"},
                                                {"-u", "tags", "a.o"}}) {
        r = RunExe(same);
        EXPECT_EQ(r.status, 1) << same[1];
        EXPECT_EQ(r.err, "The uses file and the tags file are the same file\r\n") << same[1];
    }
    // An output that is one of the objects, also without -u and with -a.
    for (const std::vector<std::string> &args :
         {std::vector<std::string>{"-f", "A.O", "a.o"}, {"-a", "-f", "sub\\..\\a.o", "a.o"}, {"-u", ".\\a.o", "a.o"}}) {
        r = RunExe(args);
        EXPECT_EQ(r.status, 1) << args[1];
        EXPECT_EQ(r.err, std::string(args[0] == "-u" ? "The uses" : "The tags") + " file is one of the object files\r\n")
            << args[1];
        EXPECT_EQ(Get("a.o"), SmallObject()) << args[1];
    }
    r = RunExe({"-u", "missing\\uses", "a.o"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Cannot open uses file for writing\r\n");
    EXPECT_EQ(Get("tags"), Crlf(SmallObjectTags()));
}

TEST_F(WindowsOutput, UsageTextWithCrLf)
{
    const std::string usage = testenv::Run({}, {}).out;
    ASSERT_EQ(usage.rfind("Valtrop's ctags for RGBDS\nUsage:\n", 0), 0u);
    for (const std::vector<std::string> &args : {std::vector<std::string>{}, {"-a", "-f"}}) {
        auto r = RunExe(args);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, Crlf(usage));
        EXPECT_EQ(r.err, "");
    }
    EXPECT_TRUE(Listing().empty());
}

struct AppendCase {
    const char *what;
    std::string existing;  // the tags file before the run
    std::string err;       // the message on Linux, or empty for a written file
};

void PrintTo(const AppendCase &c, std::ostream *os)
{
    *os << c.what;
}

class WindowsAppend : public Wine, public ::testing::WithParamInterface<AppendCase> {};

// quillmark -a over the file, against the Linux build over the same bytes.
TEST_P(WindowsAppend, ReadsLikeTheLinuxBuild)
{
    const AppendCase &c = GetParam();
    Put("a.o", SmallObject());
    Put("tags", c.existing);
    auto r = RunExe({"-a", "a.o"});
    if (c.err.empty()) {
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(Get("tags"), Crlf(LinuxTags({"-a", "a.o"}, dir.path(), c.existing)));
    } else {
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, Crlf(c.err));
        EXPECT_EQ(Get("tags"), c.existing);
    }
    EXPECT_EQ(Listing(), (std::vector<std::string>{"a.o", "tags"}));
}

const std::string kLine = "Old\told.asm\t1;\"\td";
const std::string k4095 = std::string(4095 - 6, 'N') + "\tf\t1;\"";

INSTANTIATE_TEST_SUITE_P(
    Files, WindowsAppend,
    ::testing::Values(
        AppendCase{"LF line ends", kLine + "\n" + "Zed\tz.asm\t2;\"\tf\n", ""},
        AppendCase{"CR LF line ends", kLine + "\r\n" + "Zed\tz.asm\t2;\"\tf\r\n", ""},
        AppendCase{"both in one file", kLine + "\r\n" + "Zed\tz.asm\t2;\"\tf\n", ""},
        // Ctrl-Z would end a text-mode read: here it is a byte of its line.
        AppendCase{"Ctrl-Z inside a line", "Old\told\x1a.asm\t1;\"\td\r\n" + std::string("Zed\tz.asm\t2\x1a\r\n"), ""},
        AppendCase{"Ctrl-Z as a line's last byte", kLine + "\x1a\r\n", ""},
        AppendCase{"a carriage return inside a line", "Old\to\rld.asm\t1;\"\td\r\n", ""},
        AppendCase{"4,095 characters before CR LF", k4095 + "\r\n", ""},
        AppendCase{"4,096 characters before CR LF", "N" + k4095 + "\r\n",
                   "Error parsing tags file (append mode): Unexpected end-of-file while reading tags"},
        AppendCase{"last line without its line end", kLine + "\r\n" + kLine,
                   "Error parsing tags file (append mode): Unexpected end-of-file while reading tags"},
        AppendCase{"a name byte of 0x80", "Caf\x80\ta.asm\t1\r\n",
                   "Error parsing tags file (append mode): Read invalid tag line"},
        AppendCase{"no address field", "Name\ta.asm\r\n",
                   "Error parsing tags file (append mode): Read invalid tag line"}),
    [](const auto &info) {
        std::string name;
        for (const char *p = info.param.what; *p; ++p)
            name += isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
        return name;
    });

TEST_F(WindowsOutput, AppendWithoutATagsFile)
{
    Put("a.o", SmallObject());
    auto r = RunExe({"-a", "a.o"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Error parsing tags file (append mode): Cant open tags file for reading");
    EXPECT_EQ(Listing(), std::vector<std::string>{"a.o"});
}

// A folder given as an object or as the tags file to load gives the Linux
// build's message.
TEST_F(WindowsOutput, FolderAsAFileFailsAsOnLinux)
{
    Put("a.o", SmallObject());
    ASSERT_EQ(mkdir(Path("dir.o").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(Path("tagsdir").c_str(), 0755), 0);
    for (const std::vector<std::string> &args :
         {std::vector<std::string>{"a.o", "dir.o"}, {"-a", "-f", "tagsdir", "a.o"}}) {
        auto linux = testenv::Run(args, In(dir.path()));
        auto r = RunExe(args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(linux.status, 1);
        EXPECT_EQ(r.err, Crlf(linux.err)) << args[1];
    }
    EXPECT_EQ(Listing(), (std::vector<std::string>{"a.o", "dir.o", "tagsdir"}));
}

// cmd.exe passes wildcards on unexpanded; the runtime expands them, in the
// current folder or another, with either slash.
TEST_F(WindowsOutput, WildcardsExpand)
{
    ASSERT_EQ(mkdir(Path("build").c_str(), 0755), 0);
    for (const char *name : {"pair_a.o", "pair_b.o", "constants.o"})
        Put(std::string("build/") + name, Example(name));
    Put("rom_labels.o", Example("rom_labels.o"));
    const std::string pairs = Crlf(LinuxTags({"build/pair_a.o", "build/pair_b.o"}, dir.path()));
    const std::string all = Crlf(LinuxTags({"build/pair_a.o", "build/pair_b.o", "build/constants.o"}, dir.path()));
    const struct {
        std::vector<std::string> args;
        std::string tags;
    } cases[] = {
        {{"build\\*.o"}, all},
        {{"build/*.o"}, all},
        {{"build\\pair_?.o"}, pairs},
        {{"build\\pair*"}, pairs},
        {{"*.o"}, Crlf(LinuxTags({"rom_labels.o"}, dir.path()))},
        {{"build\\constants.o", "build\\pair_*.o"}, all},
    };
    for (const auto &c : cases) {
        auto r = RunExe(c.args);
        EXPECT_EQ(r.status, 0) << c.args.back() << r.err;
        EXPECT_EQ(Get("tags"), c.tags) << c.args.back();
    }
}

TEST_F(WindowsOutput, WildcardMatchingNothingIsPassedOn)
{
    Put("tags", "Old\told.asm\t1;\"\td\n");
    auto r = RunExe({"none*.o"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Error reading object file none*.o: Unable to open file\r\n");
    EXPECT_EQ(Get("tags"), "Old\told.asm\t1;\"\td\n");
}

// Names outside any Windows code page: they reach quillmark only through
// the UTF-16 command line, and must reach the file system whole.
TEST_F(WindowsOutput, PathsInAnyScript)
{
    Put("λタグ.o", SmallObject());
    auto r = RunExe({"-f", "ταγ δ.txt", "λタグ.o"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Get("ταγ δ.txt"), Crlf(SmallObjectTags()));
    EXPECT_EQ(Listing(), (std::vector<std::string>{"λタグ.o", "ταγ δ.txt"}));

    r = RunExe({"-a", "-f", "ταγ δ.txt", "λタグ.o"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Get("ταγ δ.txt"), Crlf(SmallObjectTags()));

    r = RunExe({"-f", "ταγ δ.txt", "Ωmissing.o"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Error reading object file Ωmissing.o: Unable to open file\r\n");
}

// File names inside objects are written as they are, spaces and folders too.
TEST_F(WindowsOutput, FileNamesInsideObjectsAsTheyAre)
{
    testobj::Obj obj;
    obj.nodes = {testobj::File("src dir/sub\\x y.asm")};
    obj.syms = {testobj::Label("Main", 0, 3, 0)};
    obj.sects = {testobj::RomSection("Code", 3)};
    Put("a.o", obj.Bytes());
    auto r = RunExe({"a.o"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Get("tags"), "Main\tsrc dir/sub\\x y.asm\t3;\"\tf\r\n");
}

TEST_F(WindowsOutput, NulDeviceTakesTheTags)
{
    Put("a.o", SmallObject());
    for (const char *device : {"NUL", "nul"}) {
        auto r = RunExe({"-f", device, "a.o"});
        EXPECT_EQ(r.status, 0) << device << r.err;
        EXPECT_EQ(r.err, "") << device;
        EXPECT_EQ(Listing(), std::vector<std::string>{"a.o"}) << device;
    }
}

// CON is the console: under a terminal, the lines appear on it (the
// console shows each tab as spaces).
TEST_F(WindowsOutput, ConsoleDeviceShowsTheTags)
{
    if (system("command -v script >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "script (util-linux) is needed for a terminal";
    Put("a.o", SmallObject());
    auto r = RunWineShell("script -qec '\"$WINE\" \"$EXE\" -f CON a.o' /dev/null < /dev/null");
    EXPECT_EQ(r.status, 0) << r.err;
    for (const char *shown : {"COUNT ", " a.asm ", " 1;\" ", "Main ", " 3;\" "})
        EXPECT_NE(r.out.find(shown), std::string::npos) << shown << " in " << r.out;
    EXPECT_EQ(Listing(), std::vector<std::string>{"a.o"});
}

}  // namespace
