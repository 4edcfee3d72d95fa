// How quillmark.exe fails: every reader message as the user sees it, and
// the tags file never damaged, whether it is read-only, a folder, or held
// open by another program while it is replaced.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cctype>
#include <cstdlib>

#include <string>
#include <vector>

#include "readercases.h"
#include "wine.h"

namespace {

const char kCantOpen[] = "Cant open tags file for writing";
const std::string kOld = "Old\told.asm\t1;\"\td\r\n";

class WindowsFailures : public Wine {};

TEST_F(WindowsFailures, EveryReaderMessageLeavesTheTagsFileAlone)
{
    testobj::ExpectEveryReaderMessage(dir.path(), [&] { return RunExe({"in.o"}); }, "\r\n");
}

TEST_F(WindowsFailures, FailedRunLeavesTheOldFile)
{
    Put("tags", kOld);
    Put("good.o", SmallObject());
    Put("bad.o", "RGB9\x0a");
    auto r = RunExe({"good.o", "bad.o", "good.o"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Error reading object file bad.o: Invalid revision number\r\n");
    EXPECT_EQ(Get("tags"), kOld);
    EXPECT_EQ(Listing(), (std::vector<std::string>{"bad.o", "good.o", "tags"}));
}

// The message without a newline, on Windows too.
TEST_F(WindowsFailures, UnwritableTargets)
{
    Put("a.o", SmallObject());
    Put("readonly", kOld);
    ASSERT_EQ(chmod(Path("readonly").c_str(), 0444), 0);
    ASSERT_EQ(mkdir(Path("folder").c_str(), 0755), 0);
    for (const char *target : {"readonly", "folder", "folder\\", "missing\\tags", "missing/tags", ""}) {
        auto r = RunExe({"-f", target, "a.o"});
        EXPECT_EQ(r.status, 1) << target;
        EXPECT_EQ(r.err, kCantOpen) << target;
        EXPECT_EQ(Get("readonly"), kOld);
        EXPECT_EQ(Listing(), (std::vector<std::string>{"a.o", "folder", "readonly"})) << target;
        EXPECT_TRUE(testenv::ListDir(Path("folder")).empty()) << target;
    }
}

TEST_F(WindowsFailures, ReplacesAFileInAnotherFolder)
{
    ASSERT_EQ(mkdir(Path("out").c_str(), 0755), 0);
    Put("out/tags", kOld);
    Put("a.o", SmallObject());
    for (const char *target : {"out\\tags", "out/tags"}) {
        auto r = RunExe({"-f", target, "a.o"});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(Get("out/tags"), Crlf(SmallObjectTags()));
        EXPECT_EQ(testenv::ListDir(Path("out")), std::vector<std::string>{"tags"});
        Put("out/tags", kOld);
    }
}

// holdfile keeps the tags file open without letting it be replaced, as
// editors and virus scanners may: quillmark waits a moment for it. A long
// hold is ended once quillmark is done.
constexpr char kHoldThenRun[] = R"(
"$WINE" "$HOLD" tags "$1" ready &
holder=$!
while [ ! -e ready ]; do sleep 0.02; done
"$WINE" "$EXE" a.o
status=$?
kill $holder 2>/dev/null
wait
exit $status
)";

TEST_F(WindowsFailures, TargetHeldBrieflyIsReplaced)
{
    Put("tags", kOld);
    Put("a.o", SmallObject());
    auto r = RunWineShell("set -- 300\n" + std::string(kHoldThenRun));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(Get("tags"), Crlf(SmallObjectTags()));
    EXPECT_EQ(Listing(), (std::vector<std::string>{"a.o", "ready", "tags"}));
}

TEST_F(WindowsFailures, TargetHeldLongerFailsAndKeepsTheOldFile)
{
    Put("tags", kOld);
    Put("a.o", SmallObject());
    auto r = RunWineShell("set -- 10000\n" + std::string(kHoldThenRun));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Error writing tags file\r\n");
    EXPECT_EQ(Get("tags"), kOld);
    EXPECT_EQ(Listing(), (std::vector<std::string>{"a.o", "ready", "tags"}));
}

// Ctrl-C while the temporary file exists: it is removed, the old file
// stays, and the run ends as Ctrl-C ends a program. interrupt.exe presses
// it in a console, which Wine gives only under a terminal. (Wine cannot
// send Ctrl-Break to a process group, nor close a console, so those two
// events, handled by the same code, are not tried here.)
TEST_F(WindowsFailures, CtrlCRemovesTheTemporaryFile)
{
    if (system("command -v script >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "script (util-linux) is needed for a console";
    // Enough lines that the writing outlasts the Ctrl-C on its way, on a
    // busy machine too.
    PutLargeObjects(4);
    Put("tags", kOld);
    auto r = RunWineShell(
        "script -qec '\"$WINE\" \"$INTERRUPT\" \"$EXE\" big0.o big1.o big2.o big3.o' /dev/null < /dev/null");
    EXPECT_EQ(r.status, 0) << r.err;
    // Wine's console draws each character between escape sequences.
    std::string shown;
    for (size_t i = 0; i < r.out.size(); ++i) {
        if (r.out[i] == '\x1b' && i + 1 < r.out.size() && r.out[i + 1] == '[') {
            for (i += 2; i < r.out.size() && !isalpha(static_cast<unsigned char>(r.out[i])); ++i) {
            }
        } else if (r.out[i] != '\r') {
            shown += r.out[i];
        }
    }
    EXPECT_EQ(shown, "c000013a\n") << "the exit code in hex, or 2 or 4 as the status for why there is none";
    EXPECT_EQ(Get("tags"), kOld);
    EXPECT_EQ(Listing(), (std::vector<std::string>{"big0.o", "big1.o", "big2.o", "big3.o", "tags"}));
}

}  // namespace
