// Reading what a build printed: every release's output of each broken
// project in tests/fixtures/builds, against the places that build_cases.tsv
// derives from the sources; and the forms' edges, line by line.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "lsp/text/buildoutput.h"
#include "lspclient.h"
#include "process.h"

namespace {

std::vector<BuildMessage> Read(const std::string &output)
{
    BuildOutputReader reader;
    std::stringstream lines(output);
    for (std::string line; std::getline(lines, line);)
        reader.Line(line);
    reader.End();
    return reader.messages;
}

// A message's outer places as the table writes them.
std::string Outer(const BuildMessage &m)
{
    std::string shown;
    for (size_t i = 1; i < m.frames.size(); ++i)
        shown += (shown.empty() ? "" : "; ") + m.frames[i].file + ":" + std::to_string(m.frames[i].line) + " " +
                 OuterFrameNote(m.frames[i - 1]);
    return shown;
}

TEST(BuildOutput, EveryReleaseOfEveryCase)
{
    std::map<std::string, std::vector<std::vector<std::string>>> rows;
    for (const auto &row : testlsp::ReadCases(testlsp::EditorsFile("build_cases.tsv"))) {
        ASSERT_EQ(row.size(), 8u) << row[0];
        rows[row[0]].push_back(row);
    }
    ASSERT_FALSE(rows.empty());
    const std::filesystem::path outputs = std::filesystem::path(BUILDS_DIR) / "outputs";
    size_t releases = 0;
    for (const auto &release : std::filesystem::directory_iterator(outputs)) {
        ++releases;
        for (const auto &[id, want] : rows) {
            SCOPED_TRACE(release.path().filename().string() + " " + id);
            const std::string output = testenv::ReadFile((release.path() / (id + ".out")).string());
            ASSERT_FALSE(output.empty());
            const std::vector<BuildMessage> got = Read(output);
            ASSERT_EQ(got.size(), want.size()) << output;
            for (size_t i = 0; i < got.size(); ++i) {
                const BuildMessage &m = got[i];
                const std::vector<std::string> &w = want[i];
                const std::string place = m.frames.empty() ? ":0" : m.frames[0].file + ":" + std::to_string(m.frames[0].line);
                EXPECT_EQ(place, w[1] + ":" + w[2]) << output;
                EXPECT_EQ(m.error ? "error" : "warning", w[3]) << output;
                // The flag, where this release prints one.
                const bool flagged = !w[4].empty() && (output.find("[-W" + w[4] + "]") != std::string::npos ||
                                                       output.find("[-Werror=" + w[4] + "]") != std::string::npos);
                EXPECT_EQ(m.code, flagged ? w[4] : "") << output;
                EXPECT_EQ(m.tool, w[5]) << output;
                EXPECT_NE(m.text.find(w[6]), std::string::npos) << m.text;
                EXPECT_EQ(Outer(m), w[7]) << output;
            }
        }
    }
    EXPECT_EQ(releases, 7u);
}

// The edges of each form, one output at a time.
TEST(BuildOutput, Forms)
{
    // 1.0's trace collapsed onto one line, shortened, and a second place.
    auto m = Read("error: `X` already defined\n    at a.inc(6) <- main.asm(4)\n    and also:\n    at main.asm(2)\n");
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(Outer(m[0]), "main.asm:4 included from here");
    ASSERT_EQ(m[0].also.size(), 1u);
    EXPECT_EQ(m[0].also[0][0].file, "main.asm");
    EXPECT_EQ(m[0].text, "`X` already defined");
    m = Read("error: deep\n    at a.inc(1)\n    ...3 more...\n    <- main.asm(9)\n");
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(Outer(m[0]), "main.asm:9 included from here");

    // Colour escapes, a CR before the line end, and a message that goes on
    // over lines (a user's FAIL string, the expansion it came from).
    m = Read("\x1b[1;31merror:\x1b[0m main.asm(3):\r\n    first\n    second\nwhile expanding symbol \"S\"\n");
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].text, "first\nsecond\nwhile expanding symbol \"S\"");
    EXPECT_EQ(m[0].frames.at(0).file, "main.asm");

    // A macro defined in a REPT (0.8.0 on), a FOR's iteration, a line 0.
    m = Read("error: main.asm(9) -> main.asm::REPT~1::mac(4) -> main.asm::REPT~1::mac::REPT~2(5):\n    x\n"
             "error: main.asm(0):\n    no such file\n");
    ASSERT_EQ(m.size(), 2u);
    EXPECT_EQ(Outer(m[0]), "main.asm:4 in the REPT here; main.asm:9 in the macro called here");
    EXPECT_EQ(m[1].frames.at(0).line, 0u);

    // Not a place: parentheses without a line, a number too large, and
    // rgblink's line that holds "): " in its message only.
    BuildFrame frame;
    EXPECT_FALSE(ParseBuildFrame("notes (draft)", &frame));
    EXPECT_FALSE(ParseBuildFrame("a.asm(99999999999)", &frame));
    EXPECT_FALSE(ParseBuildFrame("(3)", &frame));
    m = Read("error: Section \"A (1)\" overlaps (2): no room\n");
    ASSERT_EQ(m.size(), 1u);
    EXPECT_TRUE(m[0].frames.empty());
    EXPECT_EQ(m[0].text, "Section \"A (1)\" overlaps (2): no room");

    // Summaries are no diagnostics, and name the tool of those before;
    // make's own lines and the commands are passed over.
    m = Read("error: oops\n    at a.asm(1)\nAssembly aborted with 1 error\nmake: *** [Makefile:3: a.o] Error 1\n");
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].tool, "rgbasm");
    m = Read("/opt/rgbds/rgblink.exe -o a.gb a.o\nerror: oops\n    at a.asm(1)\n");
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].tool, "rgblink");
    EXPECT_TRUE(Read("rgbasm -o a.o a.asm\nmake: Nothing to be done\n").empty());
}

}  // namespace
