#include "tags/filenames.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string Stored(uint32_t id)
{
    size_t len;
    const char *text = FileNameText(id, &len);
    return std::string(text, len);
}

TEST(FileNames, EachNameOnceWithDenseIdsThatStay)
{
    // Enough names of every length to fill many text chunks and grow the
    // lookup table several times.
    ClearFileNames();
    std::vector<std::string> names;
    for (int i = 0; i < 3000; ++i) {
        std::string name = "src/" + std::to_string(i) + "/";
        name.append(static_cast<size_t>(1 + i % 240), static_cast<char>('a' + i % 26));
        names.push_back(name);
    }
    for (size_t i = 0; i < names.size(); ++i) {
        uint32_t id = 99999;
        ASSERT_EQ(InternFileName(names[i].data(), names[i].size(), &id), nullptr);
        ASSERT_EQ(id, i);
    }
    for (size_t i = 0; i < names.size(); i += 7) {
        uint32_t id = 99999;
        ASSERT_EQ(InternFileName(names[i].data(), names[i].size(), &id), nullptr);
        EXPECT_EQ(id, i);
    }
    for (size_t i = 0; i < names.size(); ++i)
        ASSERT_EQ(Stored(static_cast<uint32_t>(i)), names[i]);

    // A name is its bytes and its length: a prefix is another name.
    uint32_t whole, prefix;
    ASSERT_EQ(InternFileName("main.asm", 8, &whole), nullptr);
    ASSERT_EQ(InternFileName("main.asm", 4, &prefix), nullptr);
    EXPECT_NE(whole, prefix);
    EXPECT_EQ(Stored(prefix), "main");

    ClearFileNames();
    uint32_t first;
    ASSERT_EQ(InternFileName("main.asm", 8, &first), nullptr);
    EXPECT_EQ(first, 0u);
    ClearFileNames();
}

}  // namespace
