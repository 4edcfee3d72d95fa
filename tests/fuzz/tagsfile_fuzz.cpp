// Fuzz target: an existing tags file through the append-mode loader, then
// gathered, sorted and released.
#include "fuzz_support.h"
#include "tags/appendctags.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FILE *f = OpenInput(data, size);
    if (!f)
        return 0;
    AppendCtagsFile(f);
    fclose(f);
    SortAndClearCtags();
    return 0;
}
