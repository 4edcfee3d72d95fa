// Writing the tags file: a failure is reported and never costs the user the
// file they had; links, devices and pipes are written through.
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <sstream>
#include <thread>

#include "e2e.h"

namespace {

using Names = std::vector<std::string>;

const char kOld[] = "Old\told.asm\t1;\"\td\n";

class WriteTags : public E2E {
protected:
    void SetUp() override { Put("a.o", SmallObject()); }

    mode_t Mode(const std::string &name) const
    {
        struct stat st;
        EXPECT_EQ(stat(Path(name).c_str(), &st), 0);
        return st.st_mode & 07777;
    }
};

TEST_F(WriteTags, FailedWriteIsReported)
{
    auto r = Run({"-f", "/dev/full", "a.o"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Error writing tags file\n");
}

TEST_F(WriteTags, DevicesAreWrittenInPlace)
{
    auto r = Run({"-f", "/dev/null", "a.o"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    // Standard output here is a regular file: it must get the lines, not be
    // replaced behind the descriptor's back.
    r = Run({"-f", "/dev/stdout", "a.o"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, SmallObjectTags());
    EXPECT_EQ(Listing(), Names{"a.o"});
}

TEST_F(WriteTags, PipeIsWrittenInPlace)
{
    ASSERT_EQ(mkfifo(Path("fifo").c_str(), 0644), 0);
    std::string received;
    std::thread reader([&] {
        std::ifstream in(Path("fifo"), std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        received = s.str();
    });
    auto r = Run({"-f", "fifo", "a.o"});
    reader.join();
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(received, SmallObjectTags());
    struct stat st;
    ASSERT_EQ(lstat(Path("fifo").c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

TEST_F(WriteTags, ObjectFromAPipeIsReadWhole)
{
    // Objects can come through a FIFO (or a shell's process substitution):
    // every byte reaches the reader, beside a regular object file.
    ASSERT_EQ(mkfifo(Path("b.fifo").c_str(), 0644), 0);
    std::thread writer([&] {
        std::ofstream out(Path("b.fifo"), std::ios::binary);
        out << SmallObject("b.asm");
    });
    auto r = Run({"a.o", "b.fifo"});
    writer.join();
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    Put("b.o", SmallObject("b.asm"));
    auto both = Run({"-f", "both.tags", "a.o", "b.o"});
    ASSERT_EQ(both.status, 0);
    EXPECT_EQ(Get("tags"), Get("both.tags"));
}

TEST_F(WriteTags, SymbolicLinkStaysALink)
{
    ASSERT_EQ(mkdir(Path("real").c_str(), 0755), 0);
    testenv::WriteFile(Path("real/tags.real"), kOld);
    ASSERT_EQ(symlink("real/tags.real", Path("tags").c_str()), 0);
    ASSERT_EQ(symlink("tags", Path("link2").c_str()), 0);
    auto r = Run({"-f", "link2", "a.o"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    struct stat st;
    ASSERT_EQ(lstat(Path("tags").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    ASSERT_EQ(lstat(Path("link2").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(Get("real/tags.real"), SmallObjectTags());
    EXPECT_EQ(testenv::ListDir(Path("real")), Names{"tags.real"});

    // A link to a file that does not exist yet creates that file.
    ASSERT_EQ(symlink("real/new", Path("dangling").c_str()), 0);
    r = Run({"-f", "dangling", "a.o"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(Get("real/new"), SmallObjectTags());
    ASSERT_EQ(lstat(Path("dangling").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
}

TEST_F(WriteTags, PermissionBits)
{
    Put("tags", kOld);
    ASSERT_EQ(chmod(Path("tags").c_str(), 0640), 0);
    auto r = Run({"a.o"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(Get("tags"), SmallObjectTags());
    EXPECT_EQ(Mode("tags"), 0640u);

    // A new file gets what the umask leaves of 0666, as any new file would.
    testenv::RunOptions opts;
    opts.inChild = [] { umask(027); };
    r = Run({"-f", "fresh", "a.o"}, opts);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(Mode("fresh"), 0640u);
}

TEST_F(WriteTags, TargetThatCannotBeWritten)
{
    ASSERT_EQ(mkdir(Path("adir").c_str(), 0755), 0);
    const char *targets[] = {"missing/tags", "adir", "adir/", ""};
    for (const char *target : targets) {
        auto r = Run({"-f", target, "a.o"});
        EXPECT_EQ(r.status, 1) << target;
        EXPECT_EQ(r.err, "Cant open tags file for writing") << target;
        EXPECT_EQ(testenv::ListDir(Path("adir")), Names{}) << target;
    }
    EXPECT_FALSE(Has("missing"));
}

// Drops root's privileges in the child, so that permissions are enforced.
void AsUnprivileged()
{
    if (geteuid() != 0)
        return;
    if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0)
        _exit(125);
}

TEST_F(WriteTags, ReadOnlyDirectory)
{
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
    ASSERT_EQ(mkdir(Path("ro").c_str(), 0755), 0);
    testenv::WriteFile(Path("ro/writable"), kOld);
    testenv::WriteFile(Path("ro/locked"), kOld);
    ASSERT_EQ(chmod(Path("ro/writable").c_str(), 0666), 0);
    ASSERT_EQ(chmod(Path("ro/locked").c_str(), 0444), 0);
    ASSERT_EQ(chmod(Path("ro").c_str(), 0555), 0);
    ASSERT_EQ(chmod(Path("a.o").c_str(), 0644), 0);
    testenv::RunOptions opts;
    opts.inChild = AsUnprivileged;
    if (geteuid() != 0 && access(Path("ro").c_str(), W_OK) == 0)
        GTEST_SKIP() << "permissions are not enforced for this user";

    // No temporary file can go beside it, but the file itself can be written.
    auto r = Run({"-f", "ro/writable", "a.o"}, opts);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(Get("ro/writable"), SmallObjectTags());

    for (const char *target : {"ro/locked", "ro/new"}) {
        r = Run({"-f", target, "a.o"}, opts);
        EXPECT_EQ(r.status, 1) << target;
        EXPECT_EQ(r.err, "Cant open tags file for writing") << target;
    }
    EXPECT_EQ(Get("ro/locked"), kOld);
    EXPECT_EQ(testenv::ListDir(Path("ro")), (Names{"locked", "writable"}));

    // A read-only file in a directory that anyone may write to is not
    // replaced either.
    ASSERT_EQ(mkdir(Path("open").c_str(), 0777), 0);
    ASSERT_EQ(chmod(Path("open").c_str(), 0777), 0);
    testenv::WriteFile(Path("open/locked"), kOld);
    ASSERT_EQ(chmod(Path("open/locked").c_str(), 0444), 0);
    r = Run({"-f", "open/locked", "a.o"}, opts);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Cant open tags file for writing");
    EXPECT_EQ(Get("open/locked"), kOld);
    EXPECT_EQ(testenv::ListDir(Path("open")), Names{"locked"});
}

// The file size limit makes the temporary file fail part-way, as a full
// disk would: the old tags file must survive and no temporary file remain.
TEST_F(WriteTags, WriteFailingPartWayKeepsTheOldFile)
{
    Put("tags", kOld);
    testenv::RunOptions opts;
    opts.inChild = [] {
        signal(SIGXFSZ, SIG_IGN);
        testenv::LimitResource(RLIMIT_FSIZE, 100000);
    };
    auto r = Run({std::string(EXAMPLES_DIR) + "/big.o"}, opts);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Error writing tags file\n");
    EXPECT_EQ(Get("tags"), kOld);
    EXPECT_EQ(Listing(), (Names{"a.o", "tags"}));
}

}  // namespace
