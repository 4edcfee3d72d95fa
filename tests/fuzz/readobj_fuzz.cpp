// Fuzz target: one object file through the reader and tag creation, then
// gathered, sorted and released. Every revision is read (-r): revision 9
// takes the same path either way.
#include "fuzz_support.h"
#include "object/readobj.h"
#include "tags/createctags.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FILE *f = OpenInput(data, size);
    if (!f)
        return 0;
    if (!ReadObjFile(f, true))
        CreateCtags();
    fclose(f);
    SortAndClearCtags();
    return 0;
}
