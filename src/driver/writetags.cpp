#include "driver/writetags.h"

#include "driver/writelines.h"
#include "tags/ctagset.h"

static_assert(kMaxCtagLineLen <= kMaxWrittenLineLen);

const char *WriteCtags(const char *path, CtagList list)
{
    // Sorted order visits the entries all over memory: fetch some way
    // ahead so that the misses overlap.
    constexpr size_t kAhead = 16;
    auto format = [&list](size_t i, char *out) {
        if (i + kAhead < list.count)
            PrefetchCtagRef(CtagById(list.refs[i + kAhead].id), list.refs[i + kAhead].nameLen);
        return static_cast<size_t>(FormatCtag(CtagById(list.refs[i].id), out));
    };
    return WriteMessage(WriteLines(path, list.count, format), kCantOpenTags, kErrorWritingTags);
}
