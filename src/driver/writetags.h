// Writing the sorted tag list to the tags file.
#pragma once

#include "tags/sortctags.h"

// Messages are arrays, not pointers to literals: an inline array has one
// address in the whole program, so the driver can tell them apart by address.
//
// The target cannot be written at all (missing directory, a directory, a
// link loop, no permission, no room for a temporary file beside it).
// Printed without a newline.
inline constexpr char kCantOpenTags[] = "Cant open tags file for writing";
// Writing, flushing, closing or replacing failed; a regular tags file is
// as it was.
inline constexpr char kErrorWritingTags[] = "Error writing tags file";

// Writes each entry's line and a newline, in list order, as WriteLines
// writes a file. Returns none or one of the texts above.
const char *WriteCtags(const char *path, CtagList list);
