// Where the symbols of a macro or a repeat block are tagged with -m: the
// source file that the node's chain leads to, and the line there that made
// them.
#pragma once

#include <cstdint>

#include "object/objtables.h"

struct NodeSite {
    // The nearest file node above (the node itself for a file node); -1
    // when the chain leaves the table, runs into a loop or passes a macro
    // call line below 0: such a node's symbols get no tag.
    int32_t fileNode;
    // The line of the macro call nearest that file, or -1 when only repeat
    // blocks lie between: their body lines are lines of the file, so a
    // symbol keeps its own line.
    int32_t callLine;
};

// The site of each of the numNodes nodes, filled by FindNodeSites.
extern NodeSite *nodeSites;

// Fills nodeSites from nodes, the tables it needs grown to numNodes. Each
// node is worked out once, so the time is linear in numNodes however deep
// the chains are. False when no memory was left.
bool FindNodeSites();
