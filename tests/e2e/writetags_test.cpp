// Writing the tags file: a failure is reported and never costs the user the
// file they had; links, devices and pipes are written through.
#if defined(__linux__)
#include <sys/mount.h>
#endif
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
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

#if defined(__linux__)
// Linux's /dev/full: every write fails with ENOSPC.
TEST_F(WriteTags, FailedWriteIsReported)
{
    auto r = Run({"-f", "/dev/full", "a.o"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Error writing tags file\n");
}
#endif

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
    opts.inChild = testenv::AsUnprivileged;
    if (geteuid() != 0 && access(Path("ro").c_str(), W_OK) == 0)
        GTEST_SKIP() << "permissions are not enforced for this user";

    // No temporary file can go beside them: a writable file is not
    // truncated and written in place either, since a failure part-way
    // would lose it.
    for (const char *target : {"ro/writable", "ro/locked", "ro/new"}) {
        auto r = Run({"-f", target, "a.o"}, opts);
        EXPECT_EQ(r.status, 1) << target;
        EXPECT_EQ(r.err, "Cant open tags file for writing") << target;
    }
    EXPECT_EQ(Get("ro/writable"), kOld);
    EXPECT_EQ(Get("ro/locked"), kOld);
    EXPECT_EQ(testenv::ListDir(Path("ro")), (Names{"locked", "writable"}));

    // A read-only file in a directory that anyone may write to is not
    // replaced either.
    ASSERT_EQ(mkdir(Path("open").c_str(), 0777), 0);
    ASSERT_EQ(chmod(Path("open").c_str(), 0777), 0);
    testenv::WriteFile(Path("open/locked"), kOld);
    ASSERT_EQ(chmod(Path("open/locked").c_str(), 0444), 0);
    auto r = Run({"-f", "open/locked", "a.o"}, opts);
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

#if defined(__linux__)
// A mount made for one test, undone at its end: a tiny tmpfs, or one file
// bound over another. Mounting needs privileges; without them the test is
// skipped.
class Mount {
public:
    Mount(const std::string &source, const std::string &target, const char *type, unsigned long flags,
          const std::string &options)
        : target_(target)
    {
        if (mount(source.c_str(), target.c_str(), type, flags, options.c_str()) != 0)
            error_ = strerror(errno);
    }
    ~Mount()
    {
        if (error_.empty())
            umount2(target_.c_str(), MNT_DETACH);
    }
    Mount(const Mount &) = delete;
    Mount &operator=(const Mount &) = delete;
    // Why the mount failed, or empty.
    const std::string &error() const { return error_; }

private:
    std::string target_;
    std::string error_;
};

// A filesystem that is full leaves the old tags file as it was, with nothing
// beside it: no room for the new content, or no inode for a new file.
TEST_F(WriteTags, FullFilesystemKeepsTheOldFile)
{
    const std::string big = std::string(EXAMPLES_DIR) + "/big.o";
    struct Case {
        const char *what;
        const char *options;  // of the tmpfs
        bool fillInodes;      // take the last free inode before the run
        const char *message;
    } cases[] = {
        {"no space", "size=64k,nr_inodes=64", false, "Error writing tags file\n"},
        {"no free inode", "size=1m,nr_inodes=3", true, "Cant open tags file for writing"},
    };
    for (const Case &c : cases) {
        ASSERT_EQ(mkdir(Path("fs").c_str(), 0755), 0);
        {
            Mount fs("tmpfs", Path("fs"), "tmpfs", 0, c.options);
            if (!fs.error().empty())
                GTEST_SKIP() << "cannot mount a tmpfs here: " << fs.error();
            testenv::WriteFile(Path("fs/tags"), kOld);
            if (c.fillInodes)
                testenv::WriteFile(Path("fs/filler"), "");
            auto r = Run({"-f", "fs/tags", big});
            EXPECT_EQ(r.status, 1) << c.what;
            EXPECT_EQ(r.err, c.message) << c.what;
            EXPECT_EQ(Get("fs/tags"), kOld) << c.what;
            Names left = c.fillInodes ? Names{"filler", "tags"} : Names{"tags"};
            EXPECT_EQ(testenv::ListDir(Path("fs")), left) << c.what;
        }
        ASSERT_EQ(rmdir(Path("fs").c_str()), 0);
    }
}

// A tags file that another file is bound over (as a container's bind
// mount of a single file is) cannot be replaced by a rename: reported, and
// left as it was.
TEST_F(WriteTags, BoundFileCannotBeReplaced)
{
    Put("tags", "");
    Put("host-tags", kOld);
    Mount bound(Path("host-tags"), Path("tags"), nullptr, MS_BIND, "");
    if (!bound.error().empty())
        GTEST_SKIP() << "cannot bind-mount a file here: " << bound.error();
    auto r = Run({"a.o"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Error writing tags file\n");
    EXPECT_EQ(Get("tags"), kOld);
    EXPECT_EQ(Get("host-tags"), kOld);
    EXPECT_EQ(Listing(), (Names{"a.o", "host-tags", "tags"}));
}

#endif  // __linux__

}  // namespace
