// Where -f can point: descriptors the shell hands over, devices, FIFOs and
// symbolic links, each run through a real shell, as users run quillmark.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "e2e.h"

namespace {

const char kCantOpen[] = "Cant open tags file for writing";

struct TargetCase {
    const char *what;
    std::string script;                         // run by /bin/sh in the case's directory, $Q is quillmark
    int status;                                 // of the script: its last command's
    std::string err;                            // the script's standard error
    std::map<std::string, std::string> files;   // files and their exact content afterwards
    std::vector<std::string> links;             // names that must still be symbolic links
};

void PrintTo(const TargetCase &c, std::ostream *os)
{
    *os << c.what;
}

// The lines quillmark writes for a.o.
const std::string kTags = SmallObjectTags();

// How many links the system follows in one lookup: Linux's kernel 40,
// macOS and the BSDs 32.
#if defined(__linux__)
constexpr int kSystemLinks = 40;
#else
constexpr int kSystemLinks = 32;
#endif
const std::string kLastLink = "link" + std::to_string(kSystemLinks);
const std::string kOneLinkMore = "link" + std::to_string(kSystemLinks + 1);

// A chain of n links, link1 -> link2 -> ... -> linkN -> end.
std::string LinkChain(int n)
{
    std::string script;
    for (int i = 1; i < n; ++i)
        script += "ln -s link" + std::to_string(i + 1) + " link" + std::to_string(i) + "\n";
    return script + "ln -s end link" + std::to_string(n) + "\n";
}

class Targets : public E2E, public ::testing::WithParamInterface<TargetCase> {};

TEST_P(Targets, WritesWhereTheShellWould)
{
    const TargetCase &c = GetParam();
    Put("a.o", SmallObject());
    testenv::RunOptions opts;
    opts.cwd = dir.path();
    auto r = testenv::RunShell(c.script, opts);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err, c.err);
    for (const auto &[name, content] : c.files) {
        ASSERT_TRUE(Has(name)) << name;
        EXPECT_EQ(Get(name), content) << name;
    }
    for (const auto &name : c.links) {
        struct stat st;
        ASSERT_EQ(lstat(Path(name).c_str(), &st), 0) << name;
        EXPECT_TRUE(S_ISLNK(st.st_mode)) << name;
    }
    for (const auto &name : Listing())
        EXPECT_NE(name.rfind(".quillmark-", 0), 0u) << "left behind: " << name;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Targets,
    ::testing::Values(
        // Descriptors the process holds are written through.
        TargetCase{"pipe_read_whole", "\"$Q\" -f /dev/stdout a.o | cat > out", 0, "", {{"out", kTags}}, {}},
        TargetCase{"dev_fd_1_into_pipe", "\"$Q\" -f /dev/fd/1 a.o | cat > out", 0, "", {{"out", kTags}}, {}},
        TargetCase{"proc_self_fd_1_into_pipe", "\"$Q\" -f /proc/self/fd/1 a.o | cat > out", 0, "",
                   {{"out", kTags}}, {}},
        TargetCase{"stderr_into_pipe", "\"$Q\" -f /dev/stderr a.o 2>&1 >/dev/null | cat > out", 0, "",
                   {{"out", kTags}}, {}},
        TargetCase{"append_redirection_keeps_the_log", "echo 'built a.o' > log\n\"$Q\" -f /dev/stdout a.o >> log",
                   0, "", {{"log", "built a.o\n" + kTags}}, {}},
        TargetCase{"redirection_writes_at_its_offset", "{ echo first; \"$Q\" -f /dev/stdout a.o; echo last; } > out",
                   0, "", {{"out", "first\n" + kTags + "last\n"}}, {}},
        TargetCase{"truncating_redirection", "echo old > out\n\"$Q\" -f /dev/stdout a.o > out", 0, "",
                   {{"out", kTags}}, {}},
        TargetCase{"inherited_descriptor", "echo old > five\n\"$Q\" -f /dev/fd/5 a.o 5>>five", 0, "",
                   {{"five", "old\n" + kTags}}, {}},
        TargetCase{"closed_descriptor", "\"$Q\" -f /dev/fd/7 a.o 7>&-", 1, kCantOpen, {}, {}},
        TargetCase{"read_only_descriptor", "echo old > in\n\"$Q\" -f /dev/fd/6 a.o 6<in", 1, kCantOpen,
                   {{"in", "old\n"}}, {}},
        TargetCase{"link_to_stdout", "ln -s /dev/stdout out.link\n\"$Q\" -f out.link a.o | cat > out", 0, "",
                   {{"out", kTags}}, {"out.link"}},
        // Devices and FIFOs are written directly.
        TargetCase{"dev_null", "\"$Q\" -f /dev/null a.o", 0, "", {}, {}},
        TargetCase{"fifo", "mkfifo p\ncat p > out &\n\"$Q\" -f p a.o\ns=$?\nwait\ntest -p p && exit $s", 0, "",
                   {{"out", kTags}}, {}},
        // Links: followed, never replaced.
        TargetCase{"link_loop", "ln -s b a\nln -s a b\n\"$Q\" -f a a.o", 1, kCantOpen, {}, {"a", "b"}},
        TargetCase{"self_link", "ln -s self self\n\"$Q\" -f self a.o", 1, kCantOpen, {}, {"self"}},
        TargetCase{"chain_the_system_follows", LinkChain(kSystemLinks) + "\"$Q\" -f link1 a.o", 0, "",
                   {{"end", kTags}}, {"link1", kLastLink}},
        TargetCase{"chain_longer_than_the_system_follows", LinkChain(kSystemLinks + 1) + "\"$Q\" -f link1 a.o", 1,
                   kCantOpen, {}, {"link1", kOneLinkMore}},
        TargetCase{"dangling_link_creates_its_target", "mkdir sub\nln -s sub/new dl\n\"$Q\" -f dl a.o", 0, "",
                   {{"sub/new", kTags}}, {"dl"}},
        TargetCase{"link_to_directory", "mkdir d\nln -s d dl\n\"$Q\" -f dl a.o; s=$?; rmdir d && exit $s", 1,
                   kCantOpen, {}, {"dl"}}),
    [](const ::testing::TestParamInfo<TargetCase> &info) { return std::string(info.param.what); });

#if defined(__linux__)
// A link whose size the system gives as 0, as /proc's are, is followed all
// the same: /proc/PID/exe of a program started from the tags file's path
// leads to that file, which is replaced (a copy of sleep stands in for it).
TEST_F(E2E, LinkOfSizeZeroIsFollowed)
{
    Put("a.o", SmallObject());
    testenv::RunOptions opts;
    opts.cwd = dir.path();
    // Only once the link is known to lead to this folder's tags file.
    auto r = testenv::RunShell("cp \"$(command -v sleep)\" tags || exit 2\n"
                               "./tags 60 &\npid=$!\n"
                               "for i in 1 2 3 4 5 6 7 8 9 10; do\n"
                               "  test \"$(readlink /proc/$pid/exe)\" = \"$(pwd -P)/tags\" && break; sleep 0.1\n"
                               "done\n"
                               "test \"$(readlink /proc/$pid/exe)\" = \"$(pwd -P)/tags\" || { kill $pid; exit 2; }\n"
                               "test \"$(stat -c %s /proc/$pid/exe)\" = 0 || { echo sized >&2; kill $pid; exit 2; }\n"
                               "\"$Q\" -f /proc/$pid/exe a.o\ns=$?\nkill $pid\nexit $s",
                               opts);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Get("tags"), kTags);
    EXPECT_EQ(Listing(), (std::vector<std::string>{"a.o", "tags"}));
}
#endif

// With both streams read through pipes, /dev/stdout and /dev/stderr get
// exactly the bytes of a regular tags file.
TEST_F(E2E, StandardStreamsGetTheTagsFileBytes)
{
    std::vector<std::string> objects;
    for (const auto &name : testenv::ListDir(EXAMPLES_DIR))
        if (name.size() > 2 && name.compare(name.size() - 2, 2, ".o") == 0)
            objects.push_back(std::string(EXAMPLES_DIR) + "/" + name);
    auto args = [&](const std::string &target) {
        std::vector<std::string> a = {"-f", target};
        a.insert(a.end(), objects.begin(), objects.end());
        return a;
    };
    ASSERT_EQ(Run(args("tags")).status, 0);
    const std::string expected = Get("tags");
    ASSERT_GT(expected.size(), size_t{100000});

    testenv::RunOptions opts;
    opts.pipes = true;
    auto out = Run(args("/dev/stdout"), opts);
    EXPECT_EQ(out.status, 0);
    EXPECT_EQ(out.err, "");
    EXPECT_TRUE(out.out == expected) << out.out.size() << " bytes on stdout";
    auto err = Run(args("/dev/stderr"), opts);
    EXPECT_EQ(err.status, 0);
    EXPECT_EQ(err.out, "");
    EXPECT_TRUE(err.err == expected) << err.err.size() << " bytes on stderr";
}

}  // namespace
