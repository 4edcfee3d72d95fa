#include "tags/ctagset.h"

#include <gtest/gtest.h>

#include <string>

#include "ctaglist.h"

namespace {

using testtags::Chains;
using testtags::LinksConsistent;

class CtagSet : public ::testing::Test {
protected:
    void SetUp() override { ClearCtags(); }
    void TearDown() override { ClearCtags(); }

    static void Add(const std::string &line)
    {
        size_t tab = line.find('\t');
        ASSERT_EQ(AddCtag(line.c_str(), static_cast<int32_t>(line.size()), static_cast<int32_t>(tab)), nullptr);
    }

    static size_t Count()
    {
        size_t n = 0;
        for (auto &chain : Chains())
            n += chain.size();
        return n;
    }
};

TEST(HashDJB2, KnownValuesWithSignedCharacters)
{
    EXPECT_EQ(HashDJB2(""), 5381u);
    EXPECT_EQ(HashDJB2("a"), 5381u * 33 + 'a');
    EXPECT_EQ(HashDJB2("ab"), (5381u * 33 + 'a') * 33 + 'b');
    // A byte from 0x80 up counts as negative.
    EXPECT_EQ(HashDJB2("\x80"), 5381u * 33 - 128);
    EXPECT_EQ(HashDJB2("\xff"), 5381u * 33 - 1);
    // The text ends at its zero byte.
    EXPECT_EQ(HashDJB2(std::string("a\0b", 3).c_str()), HashDJB2("a"));
}

TEST_F(CtagSet, ExactDuplicatesAreDroppedAndVariantsKept)
{
    Add("Main\tmain.asm\t9;\"\tf");
    Add("Main\tmain.asm\t9;\"\tf");
    EXPECT_EQ(Count(), 1u);
    Add("Main\tother.asm\t9;\"\tf");
    Add("Main\tmain.asm\t10;\"\tf");
    Add("Main\tmain.asm\t9;\"\tv");
    Add("Main\tmain.asm\t9;\"\tf");
    EXPECT_EQ(Count(), 4u);
}

TEST_F(CtagSet, ChainsKeepAddOrderInTheLineBucket)
{
    // These two lines hash to the same bucket (27).
    const std::string first = "Init\taa.asm\t3;\"\tf";
    const std::string second = "Init\thz.asm\t3;\"\tf";
    ASSERT_EQ(HashDJB2(first.c_str()) & 0xFF, 27u);
    ASSERT_EQ(HashDJB2(second.c_str()) & 0xFF, 27u);
    Add(second);
    Add(first);
    Add(second);
    auto chains = Chains();
    EXPECT_EQ(chains[27], (std::vector<std::string>{second, first}));
    EXPECT_TRUE(LinksConsistent(ctags[27]));
    EXPECT_EQ(ctags[27]->nameLen, 4);
    EXPECT_EQ(ctags[27]->lineLen, static_cast<int32_t>(second.size()));
}

TEST_F(CtagSet, LinesWithZeroBytesAreComparedWhole)
{
    // Same length, same bytes up to the zero byte, so the same bucket.
    const std::string a("X\tf\0a\t1", 7);
    const std::string b("X\tf\0b\t1", 7);
    ASSERT_EQ(AddCtag(a.c_str(), 7, 1), nullptr);
    ASSERT_EQ(AddCtag(b.c_str(), 7, 1), nullptr);
    ASSERT_EQ(AddCtag(a.c_str(), 7, 1), nullptr);
    unsigned bucket = HashDJB2("X\tf") & 0xFF;
    EXPECT_EQ(Chains()[bucket], (std::vector<std::string>{a, b}));
}

TEST_F(CtagSet, GatherEmptiesTheSet)
{
    EXPECT_EQ(GatherCtags(), nullptr);
    Add("B\tb.asm\t1;\"\td");
    Add("A\ta.asm\t1;\"\td");
    Ctag *list = GatherCtags();
    EXPECT_EQ(Count(), 0u);
    EXPECT_EQ(testtags::Texts(list).size(), 2u);
    EXPECT_TRUE(LinksConsistent(list));
    FreeCtagList(list);
}

}  // namespace
