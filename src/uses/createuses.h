// The uses that the object just read records, added to the uses set.
#pragma once

// For each use in objUses: the name of the symbol it names, at the file and
// line where the record's node was written, the same place -m gives a
// symbol of that node. A use whose node, chain, line, symbol or name is not
// sound is left out. Called after CreateCtags for the same object, whose
// file name ids it takes; sitesFound: nodeSites already holds this
// object's sites (CreateCtags found them for -m). Returns none, or
// kOutOfMemory.
const char *CreateUses(bool sitesFound = false);
