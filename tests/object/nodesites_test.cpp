// The site of each node: the file its chain leads to and the line there.
#include "object/nodesites.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "object/objtables.h"

namespace {

// The fields that decide a node's site; the test adds a name according to the type when it fills
// the table.
struct N {
    uint8_t type;
    int32_t parentId;
    int32_t parentLine;
};

// Expected site of one node: {fileNode, callLine}; {-1, -1} for none.
using Site = std::pair<int32_t, int32_t>;

struct Case {
    const char *what;
    std::vector<N> nodes;
    std::vector<Site> sites;
};
// GoogleTest finds this by overload and prints the case's description instead of its raw bytes.
void PrintTo(const Case &c, std::ostream *os) { *os << c.what; }

constexpr uint8_t R = kNodeRept, F = kNodeFile, M = kNodeMacro;
const Site kNone = {-1, -1};

// Parents are given by index within the same case. In the nested macros, node 3 goes through 2 and
// 1 to file 0, and the line kept is the one on node 1, the last macro before the file: 12, not 7
// or 3. For the macro in a repeat block it is 21, since the block's own 20 is passed over.
const Case kCases[] = {
    {"a file is its own site, whatever its parent", {{F, -1, 0}, {F, 0, 3}, {F, 99, -5}}, {{0, -1}, {1, -1}, {2, -1}}},
    {"repeat blocks keep the symbol's own line", {{F, -1, 0}, {R, 0, 4}, {R, 1, 5}}, {{0, -1}, {0, -1}, {0, -1}}},
    {"a macro called from a file: its call line", {{M, 1, 12}, {F, -1, 0}}, {{1, 12}, {1, -1}}},
    {"nested macros: the outer call's line", {{F, -1, 0}, {M, 0, 12}, {M, 1, 3}, {M, 2, 7}}, {{0, -1}, {0, 12}, {0, 12}, {0, 12}}},
    {"a macro in a repeat block: the call's line, in the block's body",
     {{F, -1, 0}, {R, 0, 20}, {M, 1, 21}},
     {{0, -1}, {0, -1}, {0, 21}}},
    {"a repeat block in a macro: the call's line", {{F, -1, 0}, {M, 0, 8}, {R, 1, 2}}, {{0, -1}, {0, 8}, {0, 8}}},
    {"the nearest file: a macro called in an included file",
     {{F, -1, 0}, {F, 0, 2}, {M, 1, 5}, {M, 0, 9}},
     {{0, -1}, {1, -1}, {1, 5}, {0, 9}}},
    {"a parent below 0 or not below the count", {{M, -1, 1}, {R, 3, 1}, {M, INT32_MAX, 1}}, {kNone, kNone, kNone}},
    {"what hangs below a broken chain", {{M, 5, 1}, {R, 0, 1}, {M, 1, 4}}, {kNone, kNone, kNone}},
    {"a node that is its own parent", {{F, -1, 0}, {M, 1, 3}, {R, 1, 3}}, {{0, -1}, kNone, kNone}},
    {"a loop of three, and a node hanging from it",
     {{M, 2, 1}, {R, 0, 1}, {M, 1, 1}, {M, 0, 4}, {F, -1, 0}},
     {kNone, kNone, kNone, kNone, {4, -1}}},
    {"a negative call line, on the way or nearest the file",
     {{F, -1, 0}, {M, 0, -1}, {M, 0, 3}, {M, 2, -2}, {R, 3, 1}},
     {{0, -1}, kNone, {0, 3}, kNone, kNone}},
    {"a negative line on a repeat block does not matter", {{F, -1, 0}, {R, 0, -7}, {M, 1, 4}}, {{0, -1}, {0, -1}, {0, 4}}},
    {"a call line of 0", {{F, -1, 0}, {M, 0, 0}}, {{0, -1}, {0, 0}}},
};

class NodeSites : public ::testing::TestWithParam<Case> {};

TEST_P(NodeSites, FollowTheChainToTheNearestFile)
{
    const Case &c = GetParam();
    // The count is set first: it bounds the loops here, and FindNodeSites has to treat a parent id
    // equal to it or above as a broken chain.
    numNodes = static_cast<int32_t>(c.nodes.size());
    for (int32_t i = 0; i < numNodes; ++i)
        *NewNode(i) = {c.nodes[i].type == F ? "f.asm" : nullptr, c.nodes[i].parentId, c.nodes[i].parentLine, 0,
                       c.nodes[i].type};
    ASSERT_TRUE(FindNodeSites());
    for (int32_t i = 0; i < numNodes; ++i)
        EXPECT_EQ(Site(nodeSites[i].fileNode, nodeSites[i].callLine), c.sites[i]) << "node " << i;
}

INSTANTIATE_TEST_SUITE_P(Chains, NodeSites, ::testing::ValuesIn(kCases));

// The longest chain a table holds, in both directions of numbering: each
// node is worked out once, so the depth costs nothing more.
TEST(NodeSitesDepth, ChainOfEveryNode)
{
    numNodes = kMaxTableEntries;
    for (bool upwards : {false, true}) {
        // Going upwards, the file sits at the highest index and each parent is i + 1; otherwise it
        // sits at 0 and each parent is i - 1. The file's own parent id falls outside the table
        // either way, which does not matter because a file ends the chain.
        for (int32_t i = 0; i < numNodes; ++i) {
            // Depth 0 is the file, 1 the outermost macro call.
            int32_t depth = upwards ? numNodes - 1 - i : i;
            *NewNode(i) = {depth == 0 ? "f.asm" : nullptr, upwards ? i + 1 : i - 1, 10 + depth, 0,
                           depth == 0 ? F : (depth % 2 ? M : R)};
        }
        ASSERT_TRUE(FindNodeSites());
        const int32_t file = upwards ? numNodes - 1 : 0;
        const int32_t bottom = upwards ? 0 : numNodes - 1;
        EXPECT_EQ(Site(nodeSites[bottom].fileNode, nodeSites[bottom].callLine), Site(file, 11)) << upwards;
        EXPECT_EQ(Site(nodeSites[file].fileNode, nodeSites[file].callLine), Site(file, -1)) << upwards;
    }
    // The count is a global, so the full table is not left behind for a later test.
    numNodes = 0;
}

}  // namespace
