#include "object/nodesites.h"

#include "common/growarray.h"

NodeSite *nodeSites;

namespace {

constexpr NodeSite kNoSite = {-1, -1};

enum : uint8_t { kUnseen, kOnWalk, kFound };
uint8_t *nodeState;
// The nodes of the current walk, from where it started up.
int32_t *walk;
size_t sitesCap, stateCap, walkCap;

// The site of a macro or repeat-block node whose parent's site is known.
NodeSite SiteBelow(const NodeSite &parent, const FileNode &node)
{
    if (parent.fileNode < 0 || node.type != kNodeMacro)
        return parent;
    if (node.parentLine < 0)
        return kNoSite;
    // A call inside another macro: the outer call, nearer the file, stays.
    if (parent.callLine >= 0)
        return parent;
    return {parent.fileNode, node.parentLine};
}

}  // namespace

bool FindNodeSites()
{
    // As large as the node table that was read.
    const auto count = static_cast<size_t>(numNodes);
    if (!ReserveArray(&nodeSites, count, &sitesCap) || !ReserveArray(&nodeState, count, &stateCap) ||
        !ReserveArray(&walk, count, &walkCap))
        return false;
    for (int32_t i = 0; i < numNodes; ++i)
        nodeState[i] = kUnseen;
    for (int32_t i = 0; i < numNodes; ++i) {
        // Walk up until a node whose site is known, a file, the edge of the
        // table or a node of this same walk (a loop).
        int32_t length = 0;
        NodeSite site = kNoSite;
        for (int32_t n = i;;) {
            if (n < 0 || n >= numNodes || nodeState[n] == kOnWalk)
                break;
            if (nodeState[n] == kFound) {
                site = nodeSites[n];
                break;
            }
            if (nodes[n].type == kNodeFile) {
                site = nodeSites[n] = {n, -1};
                nodeState[n] = kFound;
                break;
            }
            nodeState[n] = kOnWalk;
            walk[length++] = n;
            n = nodes[n].parentId;
        }
        // Then back down, each node's site from its parent's.
        while (length > 0) {
            int32_t n = walk[--length];
            site = nodeSites[n] = SiteBelow(site, nodes[n]);
            nodeState[n] = kFound;
        }
    }
    return true;
}
