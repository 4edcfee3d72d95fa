// Fuzz target: an existing tags file through the append-mode loader, then
// gathered, sorted and released. Every entry's line must be one of the
// input's and must be found again as a duplicate: however a line is kept,
// it comes back byte for byte.
#include <cstdlib>
#include <cstring>

#include "fuzz_support.h"
#include "tags/appendctags.h"

namespace {

void CheckEntriesComeBack(const uint8_t *data, size_t size)
{
    static char line[kMaxCtagLineLen + 1];
    size_t entries = NumCtags();
    for (uint32_t id = FirstCtagId(); id != kNoCtag; id = NextCtagId(id)) {
        const Ctag *tag = CtagById(id);
        int32_t len = FormatCtag(tag, line);
        if (len <= 0 || !memmem(data, size, line, static_cast<size_t>(len)))
            abort();
        line[len] = '\0';
        if (AddCtag(line, len, tag->nameLen) != nullptr || NumCtags() != entries)
            abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FILE *f = OpenInput(data, size);
    if (!f)
        return 0;
    if (AppendCtagsFile(f) == nullptr)
        CheckEntriesComeBack(data, size);
    fclose(f);
    SortAndClearCtags();
    return 0;
}
