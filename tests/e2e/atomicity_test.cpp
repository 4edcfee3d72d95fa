// A failed or killed run never costs the user the tags file they had: it is
// byte-identical afterwards, and no temporary file is left beside it.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>

#include "e2e.h"
#include "objwriter.h"

namespace {

using namespace testobj;
using Names = std::vector<std::string>;

const char kOld[] = "Old\told.asm\t1;\"\td\n";

struct FailureCase {
    const char *what;
    std::vector<std::string> args;  // run in the case's directory
    std::string tagsContent;        // the existing tags file
    std::string message;            // exactly what standard error shows
    std::function<void()> inChild;  // limits or privileges for the run
    bool needsLimits = false;       // an address-space limit (not under sanitizers)
};

class Atomicity : public E2E {
protected:
    // The smallest address space in which a run over a small object works
    // (found once, before the child runs that need it).
    rlim_t SmallRunAddressSpace() const { return smallRun; }
    rlim_t smallRun = 0;

    void FindSmallRunAddressSpace()
    {
        for (rlim_t mib = 4; mib <= 512 && !smallRun; ++mib) {
            testenv::RunOptions opts;
            opts.inChild = [mib] { testenv::LimitResource(RLIMIT_AS, mib << 20); };
            if (Run({"-f", "small.tags", "a.o"}, opts).status == 0)
                smallRun = mib << 20;
        }
        std::remove(Path("small.tags").c_str());
    }
};

TEST_F(Atomicity, EveryFailureLeavesTheTagsFileAsItWas)
{
    const std::string badLine = std::string(kOld) + "\tno name\t1\n";
    const std::string noNewline = std::string(kOld) + "Last\tf\t1";
    std::vector<FailureCase> cases = {
        // The object reader: one message for each way it stops (the table of
        // every reader message checks the same for all of them).
        {"reader: not an object", {"bad.o"}, kOld, "Error reading object file bad.o: Invalid magic number\n", {}},
        {"reader: truncated", {"a.o", "cut.o"}, kOld, "Error reading object file cut.o: End-of-file in patch data\n",
         {}},
        {"reader: missing file", {"a.o", "none.o"}, kOld, "Error reading object file none.o: Unable to open file\n", {}},
        // The tags file loader, with the tags file itself being the bad input.
        {"loader: invalid line", {"-a", "a.o"}, badLine, "Error parsing tags file (append mode): Read invalid tag line",
         {}},
        {"loader: no final newline", {"-a", "a.o"}, noNewline,
         "Error parsing tags file (append mode): Unexpected end-of-file while reading tags", {}},
        {"loader: line too long", {"-a", "a.o"}, std::string(kOld) + std::string(5000, 'x') + "\tf\t1\n",
         "Error parsing tags file (append mode): Unexpected end-of-file while reading tags", {}},
        // The writer: the temporary file fails part-way, as on a full disk.
        {"writer: write fails part-way", {"big0.o", "big1.o"}, kOld, "Error writing tags file\n",
         [] {
             signal(SIGXFSZ, SIG_IGN);
             testenv::LimitResource(RLIMIT_FSIZE, 1 << 20);
         }},
        // The same limit as it comes, with SIGXFSZ at its default action:
        // the write fails and is reported, the run is not killed.
        {"writer: file size limit", {"big0.o", "big1.o"}, kOld, "Error writing tags file\n",
         [] { testenv::LimitResource(RLIMIT_FSIZE, 1 << 20); }},
        // The writer: neither a temporary file nor the file itself can be
        // written (read-only directory and file, for an unprivileged user).
        {"writer: cannot write", {"-f", "ro/tags", "a.o"}, kOld, "Cant open tags file for writing", testenv::AsUnprivileged},
        // Memory runs out while adding lines: a little more address space
        // than a small run needs.
        {"out of memory", {"long0.o", "long1.o", "long2.o", "long3.o", "long4.o", "long5.o", "long6.o", "long7.o"},
         kOld, "Out of memory\n",
         [this] { testenv::LimitResource(RLIMIT_AS, SmallRunAddressSpace() + (8 << 20)); }, true},
    };
    // Only Linux enforces an address-space limit, and not under sanitizers.
#if defined(__SANITIZE_ADDRESS__) || !defined(__linux__)
    const bool limitsWork = false;
#else
    const bool limitsWork = true;
#endif
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
    Put("a.o", SmallObject());
    Put("bad.o", "RGB8");
    std::string cut = SmallObject();
    Put("cut.o", cut.substr(0, cut.size() - 8));
    PutLargeObjects(2);
    PutLongNameObjects("long");
    ASSERT_EQ(mkdir(Path("ro").c_str(), 0755), 0);
    if (limitsWork) {
        FindSmallRunAddressSpace();
        ASSERT_NE(smallRun, 0u);
    }
    for (const FailureCase &c : cases) {
        if (c.needsLimits && !limitsWork)
            continue;
        const std::string tagsPath = c.args.size() > 1 && c.args[0] == "-f" ? c.args[1] : "tags";
        ASSERT_EQ(chmod(Path("ro").c_str(), 0755), 0);
        if (Has("ro/tags")) {
            ASSERT_EQ(chmod(Path("ro/tags").c_str(), 0644), 0);
        }
        Put(tagsPath, c.tagsContent);
        chmod(Path(tagsPath).c_str(), 0444);
        ASSERT_EQ(chmod(Path("ro").c_str(), 0555), 0);
        const Names before = Listing();
        const Names beforeRo = testenv::ListDir(Path("ro"));

        testenv::RunOptions opts;
        opts.inChild = c.inChild;
        auto r = Run(c.args, opts);
        EXPECT_EQ(r.status, 1) << c.what;
        EXPECT_EQ(r.err, c.message) << c.what;
        EXPECT_TRUE(Get(tagsPath) == c.tagsContent) << c.what << ": the tags file changed";
        EXPECT_EQ(Listing(), before) << c.what << ": a file was left behind";
        EXPECT_EQ(testenv::ListDir(Path("ro")), beforeRo) << c.what;
        chmod(Path(tagsPath).c_str(), 0644);
    }
}

// SIGKILL at moments spread over a whole run: the tags file always holds
// either its old content or the complete new one.
TEST_F(Atomicity, KilledWhileWriting)
{
    PutLargeObjects(3);
    const std::vector<std::string> args = {"big0.o", "big1.o", "big2.o"};
    // The complete new content, and how long a run takes.
    auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(Run(args).status, 0);
    auto took = std::chrono::steady_clock::now() - start;
    const std::string complete = Get("tags");
    ASSERT_GT(complete.size(), size_t{40} << 20);
    // The old content is large too, so that a half-written file would show.
    const std::string old = complete.substr(0, complete.size() / 2) + "Old\told.asm\t1;\"\td\n";

    const int kills = 24;
    int sawOld = 0, sawNew = 0;
    for (int k = 0; k < kills; ++k) {
        Put("tags", old);
        testenv::RunOptions opts;
        opts.cwd = dir.path();
        pid_t pid = testenv::Start(args, opts);
        // From the start to a little past the usual end of a run; the last
        // kill comes well after it, since a loaded machine runs slower.
        auto micros = std::chrono::duration_cast<std::chrono::microseconds>(took).count();
        usleep(static_cast<useconds_t>(k == kills - 1 ? 4 * micros : micros * k / (kills - 4)));
        kill(pid, SIGKILL);
        int status;
        waitpid(pid, &status, 0);
        const std::string now = Get("tags");
        ASSERT_TRUE(now == old || now == complete) << "kill " << k << ": a tags file of " << now.size() << " bytes";
        (now == old ? sawOld : sawNew)++;
    }
    // The kills landed both before and after the file was replaced.
    EXPECT_GT(sawOld, 0);
    EXPECT_GT(sawNew, 0);
}

struct Interruption {
    const char *what;
    int sig;
    bool append;
};

void PrintTo(const Interruption &c, std::ostream *os)
{
    *os << c.what;
}

// A signal that stops the run while its temporary file exists: the file
// is removed, the old tags file stays byte for byte, and the process ends
// by that signal, as make and the shell expect of an interrupted command.
class Interrupted : public Atomicity, public ::testing::WithParamInterface<Interruption> {
protected:
    // Puts old as the tags file, starts a run and stops it (SIGSTOP) while
    // its temporary file exists and the tags file is still old; tries
    // again when a run got past that first. -1 when none could be stopped.
    pid_t StopWhileWriting(const std::vector<std::string> &args, const std::string &old,
                           std::function<void()> inChild = {})
    {
        pid_t pid = -1;
        for (int attempt = 0; attempt < 10 && pid < 0; ++attempt) {
            Put("tags", old);
            testenv::RunOptions opts;
            opts.cwd = dir.path();
            opts.inChild = inChild;
            pid = TryToStopWhileWriting(args, old, opts);
        }
        return pid;
    }

    pid_t TryToStopWhileWriting(const std::vector<std::string> &args, const std::string &old,
                                const testenv::RunOptions &opts)
    {
        pid_t pid = testenv::Start(args, opts);
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < deadline) {
            if (TempFiles() > 0) {
                kill(pid, SIGSTOP);
                int status;
                if (waitpid(pid, &status, WUNTRACED) == pid && WIFSTOPPED(status) && TempFiles() > 0 &&
                    Get("tags") == old)
                    return pid;
                kill(pid, SIGCONT);
                waitpid(pid, &status, 0);
                return -1;
            }
            usleep(100);
        }
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        return -1;
    }

    int TempFiles() const
    {
        int n = 0;
        for (const std::string &name : Listing())
            n += name.rfind(".quillmark-", 0) == 0;
        return n;
    }
};

TEST_P(Interrupted, RemovesTheTemporaryFileAndEndsByTheSignal)
{
    const Interruption &c = GetParam();
    PutLargeObjects(2);
    std::vector<std::string> args = {"big0.o", "big1.o"};
    if (c.append)
        args.insert(args.begin(), "-a");
    // A large old file, so that the write takes a while with -a too.
    ASSERT_EQ(Run({"-f", "old", "big1.o"}).status, 0);
    const std::string old = Get("old") + kOld;
    std::remove(Path("old").c_str());
    const Names before = {"big0.o", "big1.o", "tags"};

    pid_t pid = StopWhileWriting(args, old);
    ASSERT_GT(pid, 0) << "the run never stopped while its temporary file existed";
    ASSERT_EQ(TempFiles(), 1);
    kill(pid, c.sig);
    kill(pid, SIGCONT);
    int status;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
    if (WIFSIGNALED(status)) {
        EXPECT_EQ(WTERMSIG(status), c.sig);
    }
    EXPECT_TRUE(Get("tags") == old) << "the tags file changed";
    EXPECT_EQ(Listing(), before);
}

INSTANTIATE_TEST_SUITE_P(Signals, Interrupted,
                         ::testing::Values(Interruption{"SIGINT", SIGINT, false}, Interruption{"SIGTERM", SIGTERM, false},
                                           Interruption{"SIGHUP", SIGHUP, false},
                                           Interruption{"SIGINT with -a", SIGINT, true},
                                           Interruption{"SIGTERM with -a", SIGTERM, true},
                                           Interruption{"SIGHUP with -a", SIGHUP, true}),
                         [](const ::testing::TestParamInfo<Interruption> &info) {
                             std::string name = info.param.what;
                             for (char &ch : name)
                                 ch = isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                             return name;
                         });

// A signal the run was started with ignored (nohup) stays ignored: the run
// completes and writes its tags.
TEST_F(Interrupted, IgnoredSignalStaysIgnored)
{
    PutLargeObjects(2);
    ASSERT_EQ(Run({"big0.o", "big1.o"}).status, 0);
    const std::string complete = Get("tags");
    pid_t pid = StopWhileWriting({"big0.o", "big1.o"}, kOld, [] { signal(SIGHUP, SIG_IGN); });
    ASSERT_GT(pid, 0) << "the run never stopped while its temporary file existed";
    kill(pid, SIGHUP);
    kill(pid, SIGCONT);
    int status;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(Get("tags") == complete);
    EXPECT_EQ(TempFiles(), 0);
}

}  // namespace
