#include "driver/writetags.h"

#include "tags/ctagset.h"

#include "platform/platform.h"

#include <cstdio>

namespace {

// Writes every line; false when a write failed.
bool WriteLines(FILE *f, CtagList list)
{
    // Lines are gathered into one buffer and handed over in large writes.
    static char buffer[size_t{256} << 10];
    const size_t size = sizeof buffer;
    size_t used = 0;
    bool ok = true;
    // Sorted order visits the entries all over memory: fetch some way
    // ahead so that the misses overlap.
    constexpr size_t kAhead = 16;
    for (size_t i = 0; i < list.count && ok; ++i) {
        if (i + kAhead < list.count)
            PrefetchCtagRef(CtagById(list.refs[i + kAhead].id), list.refs[i + kAhead].nameLen);
        if (size - used < kMaxCtagLineLen + 1) {
            ok = fwrite(buffer, 1, used, f) == used;
            used = 0;
        }
        auto len = static_cast<size_t>(FormatCtag(CtagById(list.refs[i].id), buffer + used));
        buffer[used + len] = '\n';
        used += len + 1;
    }
    if (ok && used)
        ok = fwrite(buffer, 1, used, f) == used;
    return ok;
}

}  // namespace

const char *WriteCtags(const char *path, CtagList list)
{
    TagsOutput out;
    if (!OpenTagsOutput(path, &out))
        return kCantOpenTags;
    bool ok = WriteLines(out.file, list) && fflush(out.file) == 0 && !ferror(out.file);
    if (fclose(out.file) != 0)
        ok = false;
    return CommitTagsOutput(&out, ok) ? nullptr : kErrorWritingTags;
}
