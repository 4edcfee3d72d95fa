/*
 * Runs two name checkers over fixed and generated strings, where 0 means the name is accepted and
 * 1 that it is refused. Both take the characters from '!' to '~'; CheckFilename also takes a
 * space, and neither takes an empty name. The first test lists whole names with both answers, the
 * second puts one bad character at each place of names of 1 to 24 characters.
 */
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

TEST(NameCheck, ABadCharacterIsFoundAtEveryPlaceOfEveryLength)
{
    // The check reads several characters at once: every length and every
    // place, with characters just outside each range and at its edges.
    const char bad[] = {'\t', ' ', '\x7f', '\x80', '\xff', '\x1f', '\0'};
    for (size_t len = 1; len <= 24; ++len) {
        std::string ok(len, 'a');
        // At length 1 both writes hit the same character and '~' stays.
        ok[0] = '!';
        ok[len - 1] = '~';
        EXPECT_EQ(CheckIdentifier(ok.c_str(), len), 0) << len;
        EXPECT_EQ(CheckFilename(ok.c_str()), 0) << len;
        for (size_t at = 0; at < len; ++at)
            for (char c : bad) {
                std::string text = ok;
                text[at] = c;
                const int identifier = 1;
                const int filename = c == ' ' ? 0 : 1;
                EXPECT_EQ(CheckIdentifier(text.c_str(), len), identifier) << len << " " << at << " " << int(c);
                // CheckFilename gets no length, so a zero byte would only end the name early: at
                // place 3 of 8 it would see three good characters and answer 0.
                if (c != '\0') {
                    EXPECT_EQ(CheckFilename(text.c_str()), filename) << len << " " << at << " " << int(c);
                }
            }
    }
}

}  // namespace
