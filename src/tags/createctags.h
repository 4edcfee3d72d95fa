// Tag lines for the symbols of the object file just read.
#pragma once

#include <cstdint>

// Adds one line per symbol defined directly in a source file: name, file,
// line number and kind ("d" outside sections, "f" in ROM, "v" elsewhere).
// Imported symbols get none. Symbols defined in macros or repeat blocks get
// none either, unless macroSymbols (-m): then they are tagged at the site of
// their node (object/nodesites.h), or not at all where its chain is broken.
// Returns none, or the message of a failed AddCtag.
const char *CreateCtags(bool macroSymbols = false);

// After CreateCtags, until the next object is read: the file name id (see
// tags/filenames.h) of file node i of the object.
uint32_t FileIdOfNode(int32_t i);
