// -r reads tables of any size: real objects of more than 65,536 nodes and
// symbols, and crafted ones whose counts run past the end of the file, are
// negative, or stand at revision 9's limit. Without -r the limit holds.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <string>
#include <vector>

#include "e2e.h"
#include "objwriter.h"

namespace {

using namespace testobj;

// TagLine("n", "symbols.asm", 14, 'd') gives the name, the file, 14;" and d, separated by tabs and
// ended by a newline.
std::string TagLine(const std::string &name, const std::string &file, int line, char kind)
{
    return name + "\t" + file + "\t" + std::to_string(line) + ";\"\t" + kind + "\n";
}

// Lines in the order a tags file holds them: by name, in byte order (a
// tab sorts before every character of a name).
std::string Sorted(std::vector<std::string> lines)
{
    // Whole lines are compared, which equals ordering by name because of that tab: the line of
    // NodesStart comes before that of NodesStart.n_u1, since a tab is less than a dot.
    std::sort(lines.begin(), lines.end());
    std::string text;
    for (const std::string &l : lines)
        text += l;
    return text;
}

class LargeTables : public E2E {
protected:
    // Unpacks tests/fixtures/large/NAME.o.xz into the run's folder as NAME.o.
    std::string Unpack(const std::string &name)
    {
        // The two paths go to the shell as $0 and $1 instead of being pasted into the script, so
        // spaces or quotes in them are not parsed as shell syntax.
        const std::string packed = std::string(FIXTURES_DIR) + "/large/" + name + ".o.xz";
        auto r = testenv::RunProgram({"/bin/sh", "-c", "xz -dc \"$0\" > \"$1\"", packed, Path(name + ".o")}, {});
        // EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and cannot
        // be used in a function that returns a string.
        EXPECT_EQ(r.status, 0) << r.err;
        return name + ".o";
    }
};

// nodes.asm and symbols.asm, read off the source (see the fixture's README).
std::vector<std::string> DirectTags()
{
    // Listed in source order, not in the order of a tags file: NodesEnd sorts before NodesStart,
    // so callers pass the list through Sorted before comparing.
    return {TagLine("NodesStart", "nodes.asm", 4, 'f'), TagLine("NodesEnd", "nodes.asm", 9, 'f'),
            TagLine("SymbolsStart", "symbols.asm", 17, 'f'), TagLine("SymbolsEnd", "symbols.asm", 19, 'f')};
}

std::vector<std::string> MadeTags()
{
    std::vector<std::string> lines = DirectTags();
    for (int i = 1; i <= 70000; ++i)
        lines.push_back(TagLine("NodesStart.n_u" + std::to_string(i), "nodes.asm", 7, 'f'));
    for (int n = 0; n < 7000; ++n)
        for (int k = 0; k < 10; ++k)
            lines.push_back(TagLine(std::string("Sym") + static_cast<char>('A' + k) + std::to_string(n), "symbols.asm",
                                    4 + k, 'd'));
    lines.push_back(TagLine("n", "symbols.asm", 14, 'd'));
    return lines;
}

TEST_F(LargeTables, RealObjectsOfTwoReleases)
{
    const std::string direct = Sorted(DirectTags()), made = Sorted(MadeTags());
    // Written by hand in name order already, so it needs no sorting. These lines go to the file
    // given with -u and must not turn up among the tags.
    const std::string uses = TagLine("NodesEnd", "nodes.asm", 5, 'r') + TagLine("NodesStart", "nodes.asm", 10, 'r') +
                             TagLine("SymbolsEnd", "symbols.asm", 18, 'r');
    // The same expected text serves both releases, so their objects must give identical tags
    // although their formats differ.
    for (const char *release : {"0.6.1", "1.0.3"}) {
        const std::string nodes = Unpack(std::string("nodes_") + release);
        const std::string symbols = Unpack(std::string("symbols_") + release);
        auto r = Run({"-r", nodes, symbols});
        EXPECT_EQ(r.status, 0) << release << ": " << r.err;
        EXPECT_EQ(Get("tags"), direct) << release;
        r = Run({"-r", "-m", "-u", "uses", nodes, symbols});
        EXPECT_EQ(r.status, 0) << release << ": " << r.err;
        // Compared inside EXPECT_TRUE so that a mismatch prints one short message and not two
        // texts of 140,005 lines.
        EXPECT_TRUE(Get("tags") == made) << release << ": the -m tags differ";
        EXPECT_EQ(Get("uses"), uses) << release;
    }
}

TEST_F(LargeTables, WithoutRTheLimitsOfRevisionNine)
{
    // The 0.6.1 objects get as far as their counts and fail there. The 1.0.3 objects are refused
    // for their revision first, so their equally large tables are not what the message reports.
    const struct {
        const char *object;
        const char *message;
    } cases[] = {
        {"nodes_0.6.1", "Number of nodes too large"},
        {"symbols_0.6.1", "Number of symbols too large"},
        {"nodes_1.0.3", "Invalid revision number"},
        {"symbols_1.0.3", "Invalid revision number"},
    };
    for (const auto &c : cases) {
        const std::string object = Unpack(c.object);
        auto r = Run({"-m", object});
        EXPECT_EQ(r.status, 1) << c.object;
        EXPECT_EQ(r.err, "Error reading object file " + object + ": " + c.message + "\n");
        EXPECT_FALSE(Has("tags"));
    }
}

// The header, with counts of its own, then the tables' bytes as given.
std::string Header(int32_t symbols, int32_t sections, int32_t nodes)
{
    // Mind the order: the node count stands last in the header, yet the node table is the first
    // one after it. Header(0, 0, kMax) therefore announces nodes alone, and the bytes that follow
    // are read as nodes.
    return "RGB9" + Long(9) + Long(symbols) + Long(sections) + Long(nodes);
}

// One complete node. It satisfies a node count of 1, so the symbol and section cases get past the
// node table and fail in the table they are about.
const std::string kFileNode = NodeBytes(File("a.asm"));
// The beginning of a patch and nothing more. Placed after a patch count of 9, it makes the file
// end inside the first patch.
const std::string kPatchHead = Long(0) + Long(1) + Long(0) + Long(0) + Long(0) + Byte(0);

// A count larger than the file holds fails at the first entry past its
// end, with that entry's own message, as a file cut there does; without
// -r the same count fails as too large first.
TEST_F(LargeTables, CountsBeyondTheFile)
{
    const int32_t kMax = INT32_MAX;
    // Declares four bytes of data. Two bytes after it end the file inside the data, while four
    // complete the data and let the reader go on to the patches. Those bytes are built with an
    // explicit length because the first one is zero, where a plain C string would end.
    const std::string romHead = Str("Code") + Long(4) + Byte(3) + Long(-1) + Long(-1) + Byte(0) + Long(0);
    // Each case holds both messages for the same bytes. The bounded one is about the count itself,
    // so it wins over whatever is wrong further on; for a negative count the two are equal, as -r
    // does not lift that check.
    const struct {
        const char *what;
        std::string bytes;
        std::string message;  // with -r
        std::string bounded;  // without it
    } cases[] = {
        {"nodes: at a type byte", Header(0, 0, kMax) + kFileNode + Long(-1) + Long(0), "Invalid node type",
         "Number of nodes too large"},
        {"nodes: inside a name", Header(0, 0, kMax) + kFileNode + Long(-1) + Long(0) + Byte(1) + "b.as",
         "Error reading node name (End-of-file before string terminator)", "Number of nodes too large"},
        {"nodes: inside a repeat node's iterations",
         Header(0, 0, kMax) + kFileNode + Long(0) + Long(3) + Byte(0) + Long(1000) + Long(1) + Long(2),
         "Invalid node type", "Number of nodes too large"},
        {"nodes: 65,537 declared, one there", Header(0, 0, 65537) + kFileNode, "Invalid node type",
         "Number of nodes too large"},
        {"symbols: inside a name", Header(kMax, 0, 1) + kFileNode + SymBytes(Constant("A", 0, 1)) + "Ab",
         "Error reading symbol name (End-of-file before string terminator)", "Number of symbols too large"},
        {"symbols: at a type byte", Header(kMax, 0, 1) + kFileNode + SymBytes(Constant("A", 0, 1)) + Str("Ab"),
         "Invalid symbol type", "Number of symbols too large"},
        {"symbols: inside a definition", Header(kMax, 0, 1) + kFileNode + Str("Ab") + Byte(0) + Long(0),
         "Invalid symbol line number", "Number of symbols too large"},
        {"sections: inside a name", Header(0, kMax, 1) + kFileNode + SectBytes(RamSection("R")) + "Co",
         "Error reading section name (End-of-file before string terminator)", "Number of sections too large"},
        {"sections: at a type byte", Header(0, kMax, 1) + kFileNode + Str("Co") + Long(4), "Invalid section type",
         "Number of sections too large"},
        {"sections: inside the data", Header(0, kMax, 1) + kFileNode + romHead + std::string("\x00\x01", 2),
         "End-of-file in section data", "Number of sections too large"},
        {"sections: inside the patches", Header(0, kMax, 1) + kFileNode + romHead + std::string("\x00\x01\x02\x03", 4) + Long(9) +
             kPatchHead,
         "End-of-file in patch data", "Number of sections too large"},
        {"nodes: a negative count", Header(0, 0, -1) + kFileNode, "Invalid number of nodes", "Invalid number of nodes"},
        {"symbols: a negative count", Header(-5, 0, 1) + kFileNode, "Invalid number of symbols",
         "Invalid number of symbols"},
        {"sections: a negative count", Header(0, INT32_MIN, 1) + kFileNode, "Invalid number of sections",
         "Invalid number of sections"},
    };
    for (const auto &c : cases) {
        Put("a.o", c.bytes);
        // No run in this test succeeds, so the absence of a tags file holds across both modes and
        // from one case to the next.
        for (bool later : {true, false}) {
            auto r = later ? Run({"-r", "a.o"}) : Run({"a.o"});
            const std::string &message = later ? c.message : c.bounded;
            EXPECT_EQ(r.status, 1) << c.what;
            EXPECT_EQ(r.err, "Error reading object file a.o: " + message + "\n") << c.what << (later ? " (-r)" : "");
            EXPECT_FALSE(Has("tags")) << c.what;
        }
    }
}

// Exactly 65,536 entries are read in both modes; 65,537 only with -r, and
// the last entry of the table still counts: a file node, a symbol, or the
// section of a symbol.
TEST_F(LargeTables, AtTheLimitOfRevisionNine)
{
    const char *tables[] = {"nodes", "symbols", "sections"};
    for (int32_t count : {65536, 65537}) {
        for (const char *table : tables) {
            const std::string name = table;
            Obj obj;
            obj.nodes = {File("a.asm")};
            obj.sects = {RomSection("Code")};
            Sym last = Label("Last", 0, 7, 0);
            std::string file = "a.asm";
            if (name == "nodes") {
                // Resizing keeps the file node at index 0 and fills up with repeat nodes, leaving
                // one place for last.asm. With 65,536 nodes that one gets index 65,535, which is
                // the node Last is moved to.
                obj.nodes.resize(static_cast<size_t>(count) - 1, Rept({1}));
                // Starts at 1 because node 0 is the parent itself; the repeat nodes all hang from
                // it.
                for (size_t i = 1; i < obj.nodes.size(); ++i)
                    obj.nodes[i].parentId = 0;
                obj.nodes.push_back(File("last.asm"));
                last.nodeId = count - 1;
                file = "last.asm";
            } else if (name == "symbols") {
                // One short of count, since Last is added after the branches and completes the
                // table. The imports give no tags, so the expected file is still a single line.
                for (int32_t i = 0; i < count - 1; ++i)
                    obj.syms.push_back(Import("I" + std::to_string(i)));
            } else {
                // Section 0 stays ROM and the added ones are RAM. Last moves to the final section,
                // so its kind turns from f to v, which shows that this very entry was read and
                // looked up.
                obj.sects.resize(static_cast<size_t>(count), RamSection("R"));
                last.sectionId = count - 1;
            }
            obj.syms.push_back(last);
            Put("a.o", obj.Bytes());
            const std::string what = name + " " + std::to_string(count);
            const std::string tag = TagLine("Last", file, 7, name == "sections" ? 'v' : 'f');
            auto r = Run({"-r", "a.o"});
            EXPECT_EQ(r.status, 0) << what << ": " << r.err;
            EXPECT_EQ(Get("tags"), tag) << what;
            r = Run({"a.o"});
            // 65,536 is the largest count accepted without -r, and one more is refused. The
            // table's name doubles as the word in the error message, so renaming an entry of
            // tables would break that comparison.
            if (count == 65536) {
                EXPECT_EQ(r.status, 0) << what << ": " << r.err;
                EXPECT_EQ(Get("tags"), tag) << what;
            } else {
                EXPECT_EQ(r.status, 1) << what;
                EXPECT_EQ(r.err, "Error reading object file a.o: Number of " + name + " too large\n") << what;
            }
        }
    }
}

}  // namespace
