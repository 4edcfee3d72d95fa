// Tag lines for the symbols of the object file just read.
#pragma once

// Adds one line per symbol defined directly in a source file: name, file,
// line number and kind ("d" outside sections, "f" in ROM, "v" elsewhere).
// Imported symbols and symbols defined in macros or repeat blocks get none.
// Returns none, or the message of a failed AddCtag.
const char *CreateCtags();
