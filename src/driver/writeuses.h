// Writing the sorted uses to the uses file (-u).
#pragma once

// Printed with a newline after them. Arrays, so that the driver can tell
// them apart by address.
inline constexpr char kCantOpenUses[] = "Cannot open uses file for writing";
inline constexpr char kErrorWritingUses[] = "Error writing uses file";

// Writes every use's line and a newline, in the set's order, as WriteLines
// writes a file. Returns none or one of the texts above.
const char *WriteUses(const char *path);
