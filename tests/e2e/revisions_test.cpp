// Objects of every RGBDS release since 0.6, read with -r: the same sources
// as examples/, assembled by later releases, give the same tags.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e.h"
#include "exampletags.h"
#include "objwriter.h"

namespace {

using Names = std::vector<std::string>;

// The releases whose objects are kept in tests/fixtures/revisions/, with
// the revision each writes.
struct Release {
    const char *folder;
    int rev;
};
void PrintTo(const Release &r, std::ostream *os)
{
    *os << "RGBDS " << r.folder << ", revision " << r.rev;
}

const Release kReleases[] = {
    {"0.8.0", 10}, {"0.9.0", 11}, {"0.9.1", 11}, {"0.9.4", 12}, {"1.0.3", 13},
};

std::string Fixture(const std::string &folder, const std::string &object)
{
    return std::string(FIXTURES_DIR) + "/revisions/" + folder + "/" + object;
}

class ReleaseObjects : public E2E, public ::testing::WithParamInterface<Release> {};

// With -m too: the site of a macro's names is found through each release's
// file nodes (type 2 in 0.8.0 and 0.9.0).
TEST_P(ReleaseObjects, EachObjectGivesTheTagsOfItsRevision9Build)
{
    const Release &release = GetParam();
    for (const Example &ex : AllExamples()) {
        const std::string object = Fixture(release.folder, ex.object);
        auto r = Run({"-r", object});
        EXPECT_EQ(r.status, 0) << object;
        EXPECT_EQ(r.out + r.err, "") << object;
        EXPECT_EQ(Get("tags"), ex.tags) << object;
        r = Run({"-r", "-m", object});
        EXPECT_EQ(r.status, 0) << object;
        EXPECT_EQ(Get("tags"), ex.macroTags) << object << " with -m";
    }
}

// Without -r the default reads revision 9 only, as it always has.
TEST_P(ReleaseObjects, WithoutTheOptionTheRevisionIsRefused)
{
    const Release &release = GetParam();
    Put("tags", "old\n");
    const std::string object = Fixture(release.folder, "rom_labels.o");
    auto r = Run({object});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "Error reading object file " + object + ": Invalid revision number\n");
    EXPECT_EQ(Get("tags"), "old\n");
}

INSTANTIATE_TEST_SUITE_P(Releases, ReleaseObjects, ::testing::ValuesIn(kReleases),
                         [](const auto &info) {
                             std::string name = std::string("rgbds_") + info.param.folder;
                             for (char &c : name)
                                 if (c == '.')
                                     c = '_';
                             return name;
                         });

class LaterRevisions : public E2E {};

// Quiet nodes ($80 repeat blocks, $81 a file from INCLUDE?, $82 macro calls
// written "name?"): the file's symbols are tagged, the others are not.
TEST_F(LaterRevisions, QuietNodes)
{
    auto r = Run({"-r", Fixture("1.0.3-quiet", "quiet.o")});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out + r.err, "");
    EXPECT_EQ(Get("tags"), Tag("Bottom", "quiet.asm", 30, 'f') + Tag("FromQuietInclude", "quiet_inc.inc", 2, 'f') +
                               Tag("Top", "quiet.asm", 16, 'f') + Tag("fixed", "quiet.asm", 11, 'd') +
                               Tag("hushed", "quiet.asm", 7, 'd') + Tag("loud", "quiet.asm", 3, 'd'));
}

// Every object of every release in one run, 0.6.1's included, in either
// order: each object read in its own layout, equal lines kept once.
TEST_F(LaterRevisions, ObjectsOfEveryReleaseInOneRun)
{
    std::vector<std::string> args = {"-r"};
    for (const Example &ex : AllExamples()) {
        args.push_back(std::string(EXAMPLES_DIR) + "/" + ex.object);
        for (const Release &release : kReleases)
            args.push_back(Fixture(release.folder, ex.object));
    }
    auto r = Run(args);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out + r.err, "");
    EXPECT_EQ(Get("tags"), AllExamplesTags());

    std::reverse(args.begin() + 1, args.end());
    r = Run(args);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(Get("tags"), AllExamplesTags());
}

// -r is compared exactly, may repeat and may stand anywhere among the
// options; other spellings stay unknown options, and after -f it is a path.
TEST_F(LaterRevisions, OptionSpellings)
{
    using namespace testobj;
    Obj obj;
    obj.rev = 13;
    obj.nodes = {File("a.asm")};
    obj.syms = {Label("Main", 0, 3, 0), Constant("COUNT", 0, 1)};
    obj.sects = {RomSection("Code", 3)};
    Put("a.o", obj.Bytes());
    const std::string refused = "Error reading object file a.o: Invalid revision number\n";

    const std::vector<std::string> reads[] = {
        {"-r", "a.o"}, {"-r", "-r", "a.o"}, {"-f", "tags", "-r", "a.o"}, {"-r", "-x", "-f", "tags", "a.o"},
    };
    for (auto &args : reads) {
        auto r = Run(args);
        EXPECT_EQ(r.status, 0) << testing::PrintToString(args);
        EXPECT_EQ(r.out + r.err, "");
        EXPECT_EQ(Get("tags"), SmallObjectTags());
        ASSERT_EQ(remove(Path("tags").c_str()), 0);
    }
    const std::vector<std::string> refusals[] = {
        {"a.o"}, {"-R", "a.o"}, {"-rx", "a.o"}, {"-ra", "a.o"}, {"--r", "a.o"},
    };
    for (auto &args : refusals) {
        auto r = Run(args);
        EXPECT_EQ(r.status, 1) << testing::PrintToString(args);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, refused);
        EXPECT_EQ(Listing(), Names{"a.o"});
    }
    // In -f -r, -r is the tags file path and the option stays off.
    auto r = Run({"-f", "-r", "a.o"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, refused);
    r = Run({"-f", "-r", "-r", "a.o"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(Get("-r"), SmallObjectTags());
    // After the first path, -r is another path.
    r = Run({"a.o", "-r"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, refused);
}

// With -a, the loaded tags and a revision 13 object's tags are one set.
TEST_F(LaterRevisions, AppendsToAnExistingTagsFile)
{
    Put("tags", Tag("Zeta", "z.asm", 9, 'f'));
    auto r = Run({"-a", "-r", Fixture("1.0.3", "pair_a.o")});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out + r.err, "");
    EXPECT_EQ(Get("tags"), Tag("FuncA", "pair_a.asm", 5, 'f') + Tag("Init", "pair_a.asm", 3, 'f') +
                               Tag("SHARED_VALUE", "shared.inc", 3, 'd') + Tag("Zeta", "z.asm", 9, 'f') +
                               Tag("shared_macro", "shared.inc", 4, 'd'));
}

}  // namespace
