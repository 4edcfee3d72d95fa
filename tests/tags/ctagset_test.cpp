#include "tags/ctagset.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ctaglist.h"
#include "djb2.h"
#include "tags/hashes.h"

namespace {

using testtags::Add;
using Lines = std::vector<std::string>;

class CtagSet : public ::testing::Test {
protected:
    void SetUp() override { ClearCtags(); }
    void TearDown() override { ClearCtags(); }

    // The lines of the set in add order.
    static Lines InAddOrder()
    {
        Lines lines;
        char line[kMaxCtagLineLen];
        for (uint32_t id = FirstCtagId(); id != kNoCtag; id = NextCtagId(id))
            lines.emplace_back(line, static_cast<size_t>(FormatCtag(CtagById(id), line)));
        return lines;
    }
};

TEST(HashDJB2, KnownValuesWithSignedCharacters)
{
    EXPECT_EQ(ReferenceDJB2(""), 5381u);
    EXPECT_EQ(ReferenceDJB2("a"), 5381u * 33 + 'a');
    EXPECT_EQ(ReferenceDJB2("ab"), (5381u * 33 + 'a') * 33 + 'b');
    // A byte from 0x80 up counts as negative.
    EXPECT_EQ(ReferenceDJB2("\x80"), 5381u * 33 - 128);
    EXPECT_EQ(ReferenceDJB2("\xff"), 5381u * 33 - 1);
    // The text ends at its zero byte.
    EXPECT_EQ(ReferenceDJB2(std::string("a\0b", 3).c_str()), ReferenceDJB2("a"));
}

TEST(HashDJB2, LowEightBitsMatchTheFullHash)
{
    // Every length around the eight-character steps, every byte value,
    // and hashes carried on from any value.
    uint64_t seed = 12345;
    auto next = [&seed] {
        seed ^= seed << 13;
        seed ^= seed >> 7;
        seed ^= seed << 17;
        return seed;
    };
    for (int round = 0; round < 200; ++round)
        for (size_t len = 0; len <= 40; ++len) {
            std::string text(len, '\0');
            for (char &c : text)
                c = static_cast<char>(next());
            auto h = static_cast<uint32_t>(next());
            ASSERT_EQ(HashDJB2(text.data(), len, h), ReferenceDJB2Bytes(h, text.data(), len) & 0xFF)
                << "length " << len << ", round " << round;
        }
}

TEST(FormatLineNo, DecimalDigitsAtEveryLength)
{
    std::vector<int32_t> values = {0, 2147483647, 2147483646, 1000000000, 999999999};
    for (int64_t p = 1; p <= 1000000000; p *= 10)
        for (int64_t d : {-1, 0, 1})
            if (p + d >= 0)
                values.push_back(static_cast<int32_t>(p + d));
    for (int32_t v = 0; v < 1000; v += 7)
        values.push_back(v);
    for (int32_t v : values) {
        char buf[16];
        char *end = FormatLineNo(buf, v);
        EXPECT_EQ(std::string(buf, static_cast<size_t>(end - buf)), std::to_string(v));
    }
}

TEST_F(CtagSet, ExactDuplicatesAreDroppedAndVariantsKept)
{
    Add("Main\tmain.asm\t9;\"\tf");
    Add("Main\tmain.asm\t9;\"\tf");
    EXPECT_EQ(NumCtags(), 1u);
    Add("Main\tother.asm\t9;\"\tf");
    Add("Main\tmain.asm\t10;\"\tf");
    Add("Main\tmain.asm\t9;\"\tv");
    Add("Main\tmain.asm\t9;\"\tf");
    EXPECT_EQ(InAddOrder(), (Lines{"Main\tmain.asm\t9;\"\tf", "Main\tother.asm\t9;\"\tf", "Main\tmain.asm\t10;\"\tf",
                                   "Main\tmain.asm\t9;\"\tv"}));
}

TEST_F(CtagSet, ManyLinesAcrossBlocksAndIndexGrowth)
{
    // Enough lines of the longest kind to fill several storage blocks and
    // grow the index many times; every one is found again as a duplicate.
    const std::string file(255, 'f');
    const int n = 100000;
    for (int round = 0; round < 2; ++round)
        for (int i = 0; i < n; ++i)
            Add(std::string("N").append(std::to_string(i)) + "\t" + file + "\t1;\"\td");
    ASSERT_EQ(NumCtags(), static_cast<size_t>(n));
    Lines lines = InAddOrder();
    ASSERT_EQ(lines.size(), static_cast<size_t>(n));
    EXPECT_EQ(lines.front(), "N0\t" + file + "\t1;\"\td");
    EXPECT_EQ(lines.back(), "N99999\t" + file + "\t1;\"\td");
}

TEST_F(CtagSet, RunMaxIsTheGreatestNameOfTheBucketSoFar)
{
    // The first three lines hash to bucket 27, the last one elsewhere.
    const Lines lines = {"M\tgf.asm\t1;\"\td", "A\tcv.asm\t1;\"\td", "Z\tgy.asm\t1;\"\td", "A\tzz.asm\t1;\"\td"};
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(ReferenceDJB2(lines[i].c_str()) & 0xFF, 27u);
    ASSERT_NE(ReferenceDJB2(lines[3].c_str()) & 0xFF, 27u);
    for (const std::string &line : lines)
        Add(line);
    std::vector<std::string> maxNames;
    for (uint32_t id = FirstCtagId(); id != kNoCtag; id = NextCtagId(id)) {
        const Ctag *max = CtagById(CtagById(id)->runMax);
        maxNames.emplace_back(CtagText(max), max->nameLen);
    }
    EXPECT_EQ(maxNames, (Lines{"M", "M", "Z", "A"}));
}

TEST_F(CtagSet, LinesWithZeroBytesAreComparedWhole)
{
    // Same length, same bytes up to the zero byte, so the same bucket.
    const std::string a("X\tf\0a\t1", 7);
    const std::string b("X\tf\0b\t1", 7);
    ASSERT_EQ(AddCtag(a.c_str(), 7, 1), nullptr);
    ASSERT_EQ(AddCtag(b.c_str(), 7, 1), nullptr);
    ASSERT_EQ(AddCtag(a.c_str(), 7, 1), nullptr);
    EXPECT_EQ(InAddOrder(), (Lines{a, b}));
}

TEST_F(CtagSet, LinesOfEveryFormAreKeptByteForByteAndFoundAgain)
{
    // Lines of exactly the form a symbol's line has, and lines that come
    // close to it in each of its parts: all are distinct, come back byte
    // for byte, and each is found again as a duplicate.
    const Lines lines = {
        "Main\tmain.asm\t9;\"\tf",
        "Main\tmain.asm\t0;\"\tf",
        "Main\tmain.asm\t09;\"\tf",
        "Main\tmain.asm\t00;\"\tf",
        "Main\tmain.asm\t2147483647;\"\tv",
        "Main\tmain.asm\t2147483648;\"\tv",
        "Main\tmain.asm\t12345678901;\"\tv",
        "Main\tmain.asm\t9;\"\td",
        "Main\tmain.asm\t9;\"\tx",
        "Main\tmain.asm\t9;\"\t",
        "Main\tmain.asm\t9;\"\tff",
        "Main\tmain.asm\t9;\"\tf\textra",
        "Main\tmain.asm\t9;\tf",
        "Main\tmain.asm\t9\"\tf",
        "Main\tmain.asm\t;\"\tf",
        "Main\tmain.asm\t-1;\"\tf",
        "Main\tmain.asm\t9",
        "Main\tmain.asm\t/^Main:$/;\"\tf",
        "Main\tdir\tname.asm\t9;\"\tf",
        "Main\t\t9;\"\tf",
        "Main\tsrc dir/main.asm\t9;\"\tf",
        "Main\tcaf\xc3\xa9.asm\t9;\"\tf",
        std::string("Main\tmain\0.asm\t9;\"\tf", 20),
        "Main:\tmain.asm\t9;\"\tf",
        "Ma\x7fin\tmain.asm\t9;\"\tf",
        std::string(255, 'N') + "\tmain.asm\t9;\"\tf",
        std::string(256, 'N') + "\tmain.asm\t9;\"\tf",
        "Main\t" + std::string(255, 'f') + "\t9;\"\tf",
        "Main\t" + std::string(256, 'f') + "\t9;\"\tf",
    };
    for (const std::string &line : lines)
        Add(line);
    ASSERT_EQ(NumCtags(), lines.size());
    for (const std::string &line : lines)
        Add(line);
    EXPECT_EQ(NumCtags(), lines.size());
    EXPECT_TRUE(InAddOrder() == lines);
}

TEST_F(CtagSet, AddingAfterTheIndexWasClosedStillFindsDuplicates)
{
    Add("A\ta.asm\t1;\"\td");
    CloseCtagIndex();
    Add("A\ta.asm\t1;\"\td");
    Add("B\tb.asm\t1;\"\td");
    EXPECT_EQ(NumCtags(), 2u);
    // Lines kept as text are found again the same way.
    Add("C\tc.asm\t/^C:/");
    CloseCtagIndex();
    Add("C\tc.asm\t/^C:/");
    EXPECT_EQ(NumCtags(), 3u);
}

}  // namespace
