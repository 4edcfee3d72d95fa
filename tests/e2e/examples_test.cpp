// The example objects, assembled by RGBDS 0.6.1 from the sources beside
// them, each giving its tags.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <string>

#include "e2e.h"
#include "exampletags.h"

namespace {

class Examples : public E2E {};

TEST_F(Examples, EachObjectGivesItsTags)
{
    for (const Example &ex : AllExamples()) {
        auto r = Run({std::string(EXAMPLES_DIR) + "/" + ex.object});
        EXPECT_EQ(r.status, 0) << ex.object;
        EXPECT_EQ(r.out + r.err, "") << ex.object;
        EXPECT_EQ(Get("tags"), ex.tags) << ex.object;
    }
}

// With -m, the names that macros and repeat blocks define join them.
TEST_F(Examples, EachObjectGivesItsTagsWithMacroNames)
{
    for (const Example &ex : AllExamples()) {
        auto r = Run({"-m", std::string(EXAMPLES_DIR) + "/" + ex.object});
        EXPECT_EQ(r.status, 0) << ex.object;
        EXPECT_EQ(r.out + r.err, "") << ex.object;
        EXPECT_EQ(Get("tags"), ex.macroTags) << ex.object;
    }
}

// All examples in one run: the union of their lines without duplicates,
// sorted by name. The two "Init" lines are the only equal names. Their
// lines hash to buckets 101 (pair_a) and 166 (pair_b), so their order does
// not depend on the command line: merging the buckets puts pair_b's line
// first, and the sort, which reverses equal names, writes pair_a's first.
TEST_F(Examples, AllTogether)
{
    const std::string expected = AllExamplesTags();
    ASSERT_NE(expected.find("Init\tpair_a.asm\t3;\"\tf\nInit\tpair_b.asm"), std::string::npos);

    std::vector<std::string> args;
    for (const Example &ex : AllExamples())
        args.push_back(std::string(EXAMPLES_DIR) + "/" + ex.object);
    auto r = Run(args);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(Get("tags"), expected);

    std::reverse(args.begin(), args.end());
    r = Run(args);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(Get("tags"), expected);
}

}  // namespace

namespace {

// The file field is the name the assembler recorded, wherever the tags
// file is written.
TEST_F(Examples, TagsFileInAnotherDirectoryKeepsTheRecordedNames)
{
    ASSERT_EQ(mkdir(Path("sub").c_str(), 0755), 0);
    const std::string object = std::string(EXAMPLES_DIR) + "/include_main.o";
    auto r = Run({"-f", "sub/tags", object});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(Get("sub/tags"), AllExamples()[5].tags);
    EXPECT_NE(Get("sub/tags").find("\tinclude/hw.inc\t"), std::string::npos);
}

}  // namespace
