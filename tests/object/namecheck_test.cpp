#include "object/namecheck.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct NameCase {
    std::string text;
    int identifier;  // CheckIdentifier's answer
    int filename;    // CheckFilename's answer
};

TEST(NameCheck, PrintableRangesDifferOnlyInSpace)
{
    const NameCase cases[] = {
        {"Main", 0, 0},
        {"Main.loop", 0, 0},
        {"!0", 0, 0},
        {"Copy#2", 0, 0},
        {"~", 0, 0},
        {"src/main.asm", 0, 0},
        {"", 1, 1},
        {"src dir/space name.asm", 1, 0},
        {" ", 1, 0},
        {"a\tb", 1, 1},
        {"a\nb", 1, 1},
        {"a\rb", 1, 1},
        {"a\x7f", 1, 1},
        {"caf\xc3\xa9", 1, 1},
        {"\x80", 1, 1},
        {"\x1f", 1, 1},
    };
    for (const NameCase &c : cases) {
        EXPECT_EQ(CheckIdentifier(c.text.c_str()), c.identifier) << '"' << c.text << '"';
        EXPECT_EQ(CheckFilename(c.text.c_str()), c.filename) << '"' << c.text << '"';
    }
}

}  // namespace
