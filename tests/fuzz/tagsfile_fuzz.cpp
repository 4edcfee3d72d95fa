// Fuzz target: an existing tags file through the append-mode loader, then
// gathered, sorted and released.
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "tags/appendctags.h"
#include "tags/ctagset.h"
#include "tags/sortctags.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FILE *f = size ? fmemopen(const_cast<uint8_t *>(data), size, "rb") : fopen("/dev/null", "rb");
    if (!f)
        return 0;
    AppendCtagsFile(f);
    fclose(f);
    CtagList list = GatherCtags();
    SortCtags(list);
    FreeCtagList(list);
    ClearCtags();
    return 0;
}
