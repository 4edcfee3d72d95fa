// Running out of memory, produced for real with an address-space limit on
// the child: the run fails with a message and the tags file is untouched.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "e2e.h"
#include "objwriter.h"

namespace {

using namespace testobj;

constexpr rlim_t kMiB = rlim_t{1} << 20;

class Limits : public E2E {
protected:
    void SetUp() override
    {
#if defined(__SANITIZE_ADDRESS__)
        GTEST_SKIP() << "address-space limits do not apply to sanitizer builds";
#elif !defined(__linux__)
        GTEST_SKIP() << "only Linux enforces an address-space limit (RLIMIT_AS)";
#endif
    }

    testenv::Result RunLimited(const std::vector<std::string> &args, rlim_t bytes) const
    {
        testenv::RunOptions opts;
        opts.inChild = [bytes] { testenv::LimitResource(RLIMIT_AS, bytes); };
        return Run(args, opts);
    }

    // The smallest address space, in whole MiB, in which a small run works.
    rlim_t Baseline()
    {
        Put("small.o", SmallObject());
        for (rlim_t mib = 4; mib <= 512; ++mib)
            if (RunLimited({"-f", "small.tags", "small.o"}, mib * kMiB).status == 0)
                return mib * kMiB;
        ADD_FAILURE() << "no limit up to 512 MiB lets quillmark run";
        return 0;
    }
};

TEST_F(Limits, OutOfMemoryForTagEntries)
{
    rlim_t base = Baseline();
    ASSERT_NE(base, 0u);
    // Eight objects of 8,192 lines with 200-character names: about 14 MiB
    // of entries, far more than 8 MiB, while one object's names take under
    // 2 MiB of the string pool.
    std::vector<std::string> objects = PutLongNameObjects("many");
    Put("tags", "Old\told.asm\t1;\"\td\n");

    auto r = RunLimited(objects, base + 8 * kMiB);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Out of memory\n");
    EXPECT_TRUE(Get("tags") == "Old\told.asm\t1;\"\td\n");

    // The same run without the limit succeeds.
    r = Run(objects);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
}

TEST_F(Limits, TheSameObjectManyTimesTakesNoMoreMemory)
{
    rlim_t base = Baseline();
    ASSERT_NE(base, 0u);
    // Sized from the headers alone, 64 copies of an object of 65,536 lines
    // would ask for an index of 64 MiB; the lines are the same 65,536.
    Obj obj;
    obj.nodes = {File("same.asm")};
    for (int i = 0; i < 65536; ++i)
        obj.syms.push_back(Constant(std::string("S").append(std::to_string(i)), 0, i));
    Put("same.o", obj.Bytes());
    ASSERT_EQ(Run({"-f", "once.tags", "same.o"}).status, 0);

    std::vector<std::string> args(64, "same.o");
    auto r = RunLimited(args, base + 32 * kMiB);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(Get("tags") == Get("once.tags"));
}

TEST_F(Limits, StringPoolCannotGrow)
{
    rlim_t base = Baseline();
    ASSERT_NE(base, 0u);
    // About 16 MiB of macro names in one object.
    Obj obj;
    obj.nodes = {File("a.asm")};
    for (int i = 0; i < 65536 - 1; ++i)
        obj.nodes.push_back(Macro(std::string(250, 'm') + std::to_string(i)));
    Put("names.o", obj.Bytes());

    // The small run's own share includes memory for tags that this one,
    // having none, can give to the pool: keep the extra small.
    auto r = RunLimited({"names.o"}, base + 2 * kMiB);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Error reading object file names.o: Error reading node name (Exhausted string memory)\n");
    EXPECT_FALSE(Has("tags"));

    r = Run({"names.o"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(Get("tags"), "");
}

// With -r the tables have no limit, yet they grow with the entries read,
// never with the count declared: a 32-byte file that declares 2^31 - 1
// nodes, symbols or sections fails at its first missing entry in the
// memory of a small run.
TEST_F(Limits, HugeCountsInATinyFile)
{
    rlim_t base = Baseline();
    ASSERT_NE(base, 0u);
    const std::string header = "RGB9" + Long(9);
    const std::string fileNode = Long(-1) + Long(0) + Byte(1) + Str("a");
    const struct {
        const char *what;
        std::string bytes;
        const char *message;
    } cases[] = {
        {"nodes", header + Long(0) + Long(0) + Long(INT32_MAX) + Long(-1) + Long(0) + Byte(1) + "a.a",
         "Error reading node name (End-of-file before string terminator)"},
        {"symbols", header + Long(INT32_MAX) + Long(0) + Long(1) + fileNode + "S",
         "Error reading symbol name (End-of-file before string terminator)"},
        {"sections", header + Long(0) + Long(INT32_MAX) + Long(1) + fileNode + "S",
         "Error reading section name (End-of-file before string terminator)"},
    };
    for (const auto &c : cases) {
        ASSERT_EQ(c.bytes.size(), 32u) << c.what;
        Put("huge.o", c.bytes);
        auto r = RunLimited({"-r", "-m", "-u", "uses", "huge.o"}, base + kMiB);
        EXPECT_EQ(r.status, 1) << c.what;
        EXPECT_EQ(r.err, std::string("Error reading object file huge.o: ") + c.message + "\n") << c.what;
    }
}

}  // namespace
