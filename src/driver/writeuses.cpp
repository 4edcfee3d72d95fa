#include "driver/writeuses.h"

#include "driver/writelines.h"
#include "uses/useset.h"

const char *WriteUses(const char *path)
{
    auto format = [](size_t i, char *out) { return FormatUse(i, out); };
    switch (WriteLines(path, numUses, format)) {
    case WriteResult::kWritten:
        return nullptr;
    case WriteResult::kCantOpen:
        return kCantOpenUses;
    case WriteResult::kFailed:
        break;
    }
    return kErrorWritingUses;
}
