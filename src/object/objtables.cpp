#include "object/objtables.h"

int32_t rev;
int32_t numNodes;
int32_t numSymbols;
int32_t numSections;

FileNode nodes[kMaxTableEntries];
Symbol symbols[kMaxTableEntries];
Section sections[kMaxTableEntries];
