#include "tags/sortctags.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ctaglist.h"
#include "djb2.h"
#include "tags/ctagset.h"

namespace {

using testtags::Add;
using testtags::Written;
using Lines = std::vector<std::string>;

class SortOrder : public ::testing::Test {
protected:
    void SetUp() override { ClearCtags(); }
    void TearDown() override { ClearCtags(); }
};

TEST_F(SortOrder, CmpCtagByteOrderOfNamesOnlyAndNeverZero)
{
    struct {
        std::string a, b;
        int sign;
    } cases[] = {
        {"ab\tf\t1", "abc\tf\t1", -1},  // a proper prefix first
        {"abc\tf\t1", "ab\tf\t1", 1},
        {"Z\tf\t1", "a\tf\t1", -1},  // upper case before lower case
        {"_RS\tf\t1", "a\tf\t1", -1},
        {"Main.loop\tf\t1", "Main_x\tf\t1", -1},
        {"!0\tf\t1", "A\tf\t1", -1},
        {"LongSharedPrefix_a\tf\t1", "LongSharedPrefix_b\tf\t1", -1},
        {"LongSharedPrefix\tf\t1", "LongSharedPrefix_\tf\t1", -1},
        {"~\tf\t1", "z\tf\t1", 1},
        {"x\tf\t1", "x\tg\t1", 0},  // equal names: never 0, see below
    };
    for (auto &c : cases) {
        ClearCtags();
        Add(c.a);
        Add(c.b);
        uint32_t a = FirstCtagId();
        uint32_t b = NextCtagId(a);
        int ab = CmpCtag(a, b);
        int ba = CmpCtag(b, a);
        EXPECT_NE(ab, 0) << c.a;
        EXPECT_EQ(ab < 0, !(ba < 0)) << c.a << " vs " << c.b;
        if (c.sign) {
            EXPECT_EQ(ab < 0 ? -1 : 1, c.sign) << c.a << " vs " << c.b;
        }
    }
}

TEST(SplitCtags, FirstHalfKeepsTheLargerHalf)
{
    const size_t cases[][2] = {{2, 1}, {3, 2}, {4, 2}, {5, 3}, {6, 3}, {7, 4}};
    for (auto &c : cases)
        EXPECT_EQ(SplitCtags(c[0]), c[1]);
}

TEST(MergeCtags, TakesTheFirstRunsHeadOnlyWhileItSortsBefore)
{
    auto cmp = [](const CtagRef &x, const CtagRef &y) { return x.prefix < y.prefix ? -1 : 1; };
    const CtagRef a[] = {{1, 10, 0}, {3, 11, 0}};
    // b's storage directly follows the output's first two places.
    CtagRef buffer[5] = {{0, 0, 0}, {0, 0, 0}, {1, 20, 0}, {2, 21, 0}, {3, 22, 0}};
    MergeCtags(a, 2, buffer + 2, 3, buffer, cmp);
    // Of two equal keys the second run's entry comes first.
    const uint32_t ids[] = {20, 10, 21, 22, 11};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(buffer[i].id, ids[i]) << i;
}

TEST_F(SortOrder, SortsByNameAndReversesEqualNamesOfOneBucket)
{
    // Lines of one bucket (27) stand in the gathered list in add order, so
    // the sort writes them in reverse.
    const std::string aa = "Init\taa.asm\t3;\"\tf";
    const std::string hz = "Init\thz.asm\t3;\"\tf";
    const std::string pr = "Init\tpr.asm\t3;\"\tf";
    for (const std::string &line : {aa, hz, pr})
        ASSERT_EQ(ReferenceDJB2(line.c_str()) & 0xFF, 27u);
    for (const char *line : {"b\tb\t1", "Init\thz.asm\t3;\"\tf", "A\ta\t1", "Init\taa.asm\t3;\"\tf", "ab\ta\t1",
                                    "Init\tpr.asm\t3;\"\tf", "a\ta\t1"})
        Add(line);
    EXPECT_EQ(Written(), (Lines{"A\ta\t1", "Init\tpr.asm\t3;\"\tf", "Init\taa.asm\t3;\"\tf", "Init\thz.asm\t3;\"\tf",
                                "a\ta\t1", "ab\ta\t1", "b\tb\t1"}));
}

TEST_F(SortOrder, EqualNamesInTwoBucketsComeOutInBucketOrder)
{
    const std::string a = "Init\ta.asm\t3;\"\tf";  // bucket 26
    const std::string b = "Init\tb.asm\t3;\"\tf";  // bucket 91
    ASSERT_LT(ReferenceDJB2(a.c_str()) & 0xFF, ReferenceDJB2(b.c_str()) & 0xFF);
    Add(a);
    Add(b);
    EXPECT_EQ(Written(), (Lines{a, b}));
    Add(b);
    Add(a);
    EXPECT_EQ(Written(), (Lines{a, b}));
}

TEST_F(SortOrder, EmptySetGivesEmptyList)
{
    EXPECT_TRUE(Written().empty());
}

// Long lists must neither overflow the stack nor lose the order of equal
// names; this one is large enough for the radix passes.
TEST_F(SortOrder, MillionEntries)
{
    const int n = 1000000;
    for (int i = 0; i < n; ++i)
        Add(std::string("n").append(std::to_string((i % 1000) * 7919 % 1000)) + "\t" + std::to_string(i));
    Lines texts = Written();
    ASSERT_EQ(texts.size(), static_cast<size_t>(n));
    for (size_t i = 1; i < texts.size(); ++i) {
        std::string prevName = texts[i - 1].substr(0, texts[i - 1].find('\t'));
        std::string name = texts[i].substr(0, texts[i].find('\t'));
        ASSERT_LE(prevName, name) << i;
    }
}

}  // namespace
