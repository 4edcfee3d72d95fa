/*
 * Runs ReadTagLine over in-memory files and checks which lines come back and whether reading ends
 * in a failure. ReadAll puts the bytes behind a FILE, calls ReadTagLine until it reports the end
 * or a failure, and gathers the outcome in a Reading. The one test feeds it a table of inputs
 * around line ends, zero bytes and the length limit.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tags/appendctags.h"

namespace {

// What ReadTagLine gives for a whole file, until its end or a failure.
struct Reading {
    // Lines read before a failure stay here: "a\nb" gives {"a"} with failed set.
    std::vector<std::string> lines;
    bool failed = false;
};

Reading ReadAll(const std::string &bytes)
{
    std::string data = bytes;
    // fmemopen may refuse a size of zero, so an empty file is a one-byte buffer opened with w+,
    // which starts without content.
    FILE *f = data.empty() ? fmemopen(nullptr, 1, "w+b") : fmemopen(data.data(), data.size(), "rb");
    Reading r;
    char buffer[kMaxTagLineLen + 1];
    int32_t len = -1;
    for (;;) {
        TagLineResult result = ReadTagLine(f, buffer, &len);
        if (result == kTagEnd)
            break;
        if (result == kTagFailure) {
            r.failed = true;
            break;
        }
        EXPECT_EQ(buffer[len], '\0');
        // Built from len, so a zero byte inside a line is kept.
        r.lines.emplace_back(buffer, static_cast<size_t>(len));
    }
    fclose(f);
    return r;
}

TEST(ReadTagLine, LinesEndsAndFailures)
{
    const std::string max(kMaxTagLineLen, 'x');
    struct {
        const char *what;
        std::string bytes;
        std::vector<std::string> lines;
        bool failed;
    } cases[] = {
        {"empty file", "", {}, false},
        {"two lines", "a\tb\tc\nd\te\tf\n", {"a\tb\tc", "d\te\tf"}, false},
        {"empty line", "a\n\nb\n", {"a", "", "b"}, false},
        {"no final newline", "a\nb", {"a"}, true},
        {"CRLF", "a\r\nb\r\n", {"a", "b"}, false},
        {"lone CR stays", "a\rb\n", {"a\rb"}, false},
        {"CR before CRLF stays", "a\r\r\n", {"a\r"}, false},
        {"CR at the end of the file", "a\r", {}, true},
        {"zero byte kept", std::string("a\tb\0c\td\n", 8), {std::string("a\tb\0c\td", 7)}, false},
        {"4095 characters", max + "\n", {max}, false},
        {"4095 characters, CRLF", max + "\r\n", {max}, false},
        {"4096 characters", max + "y\n", {}, true},
        {"4096 characters, CRLF", max + "y\r\n", {}, true},
        {"4095 ending in a CR, CRLF", max.substr(1) + "\r\r\n", {max.substr(1) + "\r"}, false},
        {"4096 ending in a CR, CRLF", max + "\r\r\n", {}, true},
        {"4096 without newline", max + "y", {}, true},
    };
    for (auto &c : cases) {
        Reading r = ReadAll(c.bytes);
        EXPECT_EQ(r.lines, c.lines) << c.what;
        EXPECT_EQ(r.failed, c.failed) << c.what;
    }
}

}  // namespace
