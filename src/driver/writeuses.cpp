/*
 * Hands the numUses entries to WriteLines, with FormatUse making the line for each index.
 */
#include "driver/writeuses.h"

#include "driver/writelines.h"
#include "uses/useset.h"

const char *WriteUses(const char *path)
{
    auto format = [](size_t i, char *out) { return FormatUse(i, out); };
    return WriteMessage(WriteLines(path, numUses, format), kCantOpenUses, kErrorWritingUses);
}
