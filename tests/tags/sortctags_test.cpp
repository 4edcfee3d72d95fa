#include "tags/sortctags.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ctaglist.h"
#include "tags/ctagset.h"

namespace {

using testtags::LinksConsistent;
using testtags::MakeList;
using testtags::Texts;
using Lines = std::vector<std::string>;

int Cmp(const std::string &a, const std::string &b)
{
    Ctag *x = MakeList({a});
    Ctag *y = MakeList({b});
    int r = CmpCtag(x, y);
    FreeCtagList(x);
    FreeCtagList(y);
    return r;
}

TEST(CmpCtag, ByteOrderOfNamesOnlyAndNeverZero)
{
    struct {
        std::string a, b;
        int sign;
    } cases[] = {
        {"ab\tf\t1", "abc\tf\t1", -1},      // a proper prefix first
        {"abc\tf\t1", "ab\tf\t1", 1},
        {"Z\tf\t1", "a\tf\t1", -1},         // upper case before lower case
        {"_RS\tf\t1", "a\tf\t1", -1},
        {"Main.loop\tf\t1", "Main_x\tf\t1", -1},
        {"!0\tf\t1", "A\tf\t1", -1},
        {"\x80\tf\t1", "z\tf\t1", 1},        // bytes compared unsigned
        {"same\ta.asm\t1", "same\tb.asm\t1", 1},  // file never takes part
        {"same\tb.asm\t1", "same\ta.asm\t1", 1},
        {"x\tf\t1", "x\tf\t1", 1},
    };
    for (auto &c : cases)
        EXPECT_EQ(Cmp(c.a, c.b), c.sign) << c.a << " vs " << c.b;
}

TEST(SplitCtags, FirstHalfKeepsTheLargerHalf)
{
    struct {
        int n, first;
    } cases[] = {{2, 1}, {3, 2}, {4, 2}, {5, 3}, {6, 3}, {7, 4}};
    for (auto &c : cases) {
        Lines lines;
        for (int i = 0; i < c.n; ++i)
            lines.push_back(std::string("n").append(std::to_string(i)));
        Ctag *list = MakeList(lines);
        Ctag *second = SplitCtags(list);
        auto a = Texts(list), b = Texts(second);
        EXPECT_EQ(a.size(), static_cast<size_t>(c.first)) << c.n;
        EXPECT_EQ(a.size() + b.size(), static_cast<size_t>(c.n));
        EXPECT_EQ(b.front(), std::string("n").append(std::to_string(c.first)));
        FreeCtagList(list);
        FreeCtagList(second);
    }
}

TEST(MergeCtags, EmptyListsAndTheTieRule)
{
    EXPECT_EQ(MergeCtags(nullptr, nullptr), nullptr);
    Ctag *only = MakeList({"a"});
    EXPECT_EQ(MergeCtags(only, nullptr), only);
    EXPECT_EQ(MergeCtags(nullptr, only), only);
    FreeCtagList(only);

    // Of two equal names the second list's entry comes first.
    Ctag *m = MergeCtags(MakeList({"x\t1", "y\t1"}), MakeList({"x\t2", "z\t2"}));
    EXPECT_EQ(Texts(m), (Lines{"x\t2", "x\t1", "y\t1", "z\t2"}));
    EXPECT_TRUE(LinksConsistent(m));
    FreeCtagList(m);
}

TEST(MergeCtags, InterleavesUnsortedListsByComparingHeadsOnly)
{
    Ctag *m = MergeCtags(MakeList({"C", "A"}), MakeList({"B", "D", "A2"}));
    // C vs B: B; C vs D: C; A vs D: A; then the rest of b.
    EXPECT_EQ(Texts(m), (Lines{"B", "C", "A", "D", "A2"}));
    EXPECT_TRUE(LinksConsistent(m));
    FreeCtagList(m);
}

TEST(SortCtags, SortsByNameAndReversesEqualNames)
{
    EXPECT_EQ(SortCtags(nullptr), nullptr);
    Ctag *s = SortCtags(MakeList({"b\t1", "a\t1", "b\t2", "A\t1", "ab\t1", "b\t3", "a\t2"}));
    EXPECT_EQ(Texts(s), (Lines{"A\t1", "a\t2", "a\t1", "ab\t1", "b\t3", "b\t2", "b\t1"}));
    EXPECT_TRUE(LinksConsistent(s));
    FreeCtagList(s);
}

// Long lists must neither overflow the stack nor lose the order of equal
// names.
TEST(SortCtags, MillionEntries)
{
    const int n = 1000000;
    Lines lines;
    lines.reserve(n);
    for (int i = 0; i < n; ++i)
        lines.push_back(std::string("n").append(std::to_string((i % 1000) * 7919 % 1000)) + "\t" + std::to_string(i));
    Ctag *s = SortCtags(MakeList(lines));
    auto texts = Texts(s);
    ASSERT_EQ(texts.size(), static_cast<size_t>(n));
    for (size_t i = 1; i < texts.size(); ++i) {
        std::string prevName = texts[i - 1].substr(0, texts[i - 1].find('\t'));
        std::string name = texts[i].substr(0, texts[i].find('\t'));
        ASSERT_LE(prevName, name) << i;
        if (prevName == name) {
            ASSERT_GT(std::stoi(texts[i - 1].substr(prevName.size() + 1)), std::stoi(texts[i].substr(name.size() + 1)));
        }
    }
    EXPECT_TRUE(LinksConsistent(s));
    FreeCtagList(s);
}

class GatherAndSort : public ::testing::Test {
protected:
    void SetUp() override { ClearCtags(); }
    void TearDown() override { ClearCtags(); }

    static Lines Written(const Lines &added)
    {
        for (const std::string &line : added)
            EXPECT_EQ(AddCtag(line.c_str(), static_cast<int32_t>(line.size()), static_cast<int32_t>(line.find('\t'))), nullptr);
        Ctag *list = SortCtags(GatherCtags());
        Lines texts = Texts(list);
        FreeCtagList(list);
        return texts;
    }
};

TEST_F(GatherAndSort, EqualNamesInOneBucketComeOutInReverseAddOrder)
{
    const std::string aa = "Init\taa.asm\t3;\"\tf";  // bucket 27
    const std::string hz = "Init\thz.asm\t3;\"\tf";  // bucket 27
    EXPECT_EQ(Written({aa, hz}), (Lines{hz, aa}));
    EXPECT_EQ(Written({hz, aa}), (Lines{aa, hz}));
}

TEST_F(GatherAndSort, EqualNamesInTwoBucketsComeOutInBucketOrder)
{
    const std::string a = "Init\ta.asm\t3;\"\tf";  // bucket 26
    const std::string b = "Init\tb.asm\t3;\"\tf";  // bucket 91
    ASSERT_LT(HashDJB2(a.c_str()) & 0xFF, HashDJB2(b.c_str()) & 0xFF);
    EXPECT_EQ(Written({a, b}), (Lines{a, b}));
    EXPECT_EQ(Written({b, a}), (Lines{a, b}));
}

TEST_F(GatherAndSort, EmptySetGivesEmptyList)
{
    EXPECT_TRUE(Written({}).empty());
}

}  // namespace
