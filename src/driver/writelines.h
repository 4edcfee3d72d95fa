// Writing a file of lines without ever leaving a damaged file behind: a
// regular file (or a new one) is written to a temporary file beside it that
// then replaces it; a descriptor the process holds (/dev/stdout), a device
// or a FIFO is written directly. Symbolic links are followed, so a link
// stays a link. The tags file and the uses file are both written so.
#pragma once

#include <cstddef>
#include <cstdio>

#include "platform/platform.h"

enum class WriteResult {
    kWritten,
    kCantOpen,  // nothing was written; the file is as it was
    kFailed,    // writing, flushing, closing or replacing failed; a regular file is as it was
};

// The message for a result: none, cantOpen or failed.
inline const char *WriteMessage(WriteResult result, const char *cantOpen, const char *failed)
{
    return result == WriteResult::kWritten ? nullptr : result == WriteResult::kCantOpen ? cantOpen : failed;
}

// Longest line that a format call may write, without its line end.
constexpr size_t kMaxWrittenLineLen = 4095;

// Writes count lines to path, each made by format(i, out) for i from 0 up:
// it writes line i (at most kMaxWrittenLineLen bytes, no line end) to out
// and returns its length. A newline follows every line.
template <typename Format>
WriteResult WriteLines(const char *path, size_t count, Format format)
{
    TagsOutput out;
    if (!OpenTagsOutput(path, &out))
        return WriteResult::kCantOpen;
    // Lines are gathered into one buffer and handed over in large writes.
    static char buffer[size_t{256} << 10];
    size_t used = 0;
    bool ok = true;
    for (size_t i = 0; i < count && ok; ++i) {
        if (sizeof buffer - used < kMaxWrittenLineLen + 1) {
            ok = fwrite(buffer, 1, used, out.file) == used;
            used = 0;
        }
        size_t len = format(i, buffer + used);
        buffer[used + len] = '\n';
        used += len + 1;
    }
    if (ok && used)
        ok = fwrite(buffer, 1, used, out.file) == used;
    ok = ok && fflush(out.file) == 0 && !ferror(out.file);
    if (fclose(out.file) != 0)
        ok = false;
    return CommitTagsOutput(&out, ok) ? WriteResult::kWritten : WriteResult::kFailed;
}
