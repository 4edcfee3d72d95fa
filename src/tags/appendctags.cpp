#include "tags/appendctags.h"

#include "tags/ctagset.h"

namespace {

// The tool has one thread: no locking per character.
int ReadChar(FILE *f)
{
#if defined(_POSIX_C_SOURCE) || defined(__unix__)
    return getc_unlocked(f);
#else
    return getc(f);
#endif
}

}  // namespace

TagLineResult ReadTagLine(FILE *f, char *buffer, int32_t *len)
{
    int32_t n = 0;
    bool pendingCR = false;  // a carriage return that may end the line
    for (;;) {
        int c = ReadChar(f);
        if (c == EOF)
            return n == 0 && !pendingCR ? kTagEnd : kTagFailure;
        if (c == '\n')
            break;
        if (pendingCR) {
            // Not followed by a newline: it belongs to the line.
            if (n == kMaxTagLineLen)
                return kTagFailure;
            buffer[n++] = '\r';
            pendingCR = false;
        }
        if (c == '\r') {
            pendingCR = true;
            continue;
        }
        if (n == kMaxTagLineLen)
            return kTagFailure;
        buffer[n++] = static_cast<char>(c);
    }
    buffer[n] = '\0';
    *len = n;
    return kTagLine;
}

namespace {

bool IsPrintable(char c)
{
    return c >= 0x20 && c <= 0x7E;
}

// Index of the first tab at or after i, or len.
int32_t FieldEnd(const char *line, int32_t i, int32_t len)
{
    while (i < len && line[i] != '\t')
        ++i;
    return i;
}

// Checks the first three fields of a line; sets *nameLen.
const char *CheckTagLine(const char *line, int32_t len, int32_t *nameLen)
{
    *nameLen = FieldEnd(line, 0, len);
    for (int32_t i = 0; i < *nameLen; ++i)
        if (!IsPrintable(line[i]))
            return "Read invalid tag line";
    int32_t fileStart = *nameLen < len ? *nameLen + 1 : len;
    int32_t fileEnd = FieldEnd(line, fileStart, len);
    int32_t addrStart = fileEnd < len ? fileEnd + 1 : len;
    int32_t addrEnd = FieldEnd(line, addrStart, len);
    // What follows a third tab is not examined.
    if (*nameLen == 0 || fileEnd == fileStart || addrEnd == addrStart)
        return "Read invalid tag line";
    return nullptr;
}

// Lines are added a batch at a time, as the lines of an object are: their
// places in the set's index are fetched together first.
constexpr int kBatch = 32;

struct PendingLines {
    char text[kBatch][kMaxTagLineLen + 1];
    PreparedCtag prepared[kBatch];
    int count;
};

const char *AddPending(PendingLines *p)
{
    uint64_t hashes[kBatch];
    for (int k = 0; k < p->count; ++k)
        hashes[k] = p->prepared[k].hash;
    PrefetchCtags(hashes, p->count);
    for (int k = 0; k < p->count; ++k)
        if (const char *err = AddPreparedCtag(p->prepared[k]))
            return err;
    p->count = 0;
    return nullptr;
}

}  // namespace

const char *AppendCtagsFile(FILE *f)
{
    static PendingLines pending;
    pending.count = 0;
    for (;;) {
        char *line = pending.text[pending.count];
        int32_t len;
        switch (ReadTagLine(f, line, &len)) {
        case kTagEnd:
            if (ferror(f))
                return "I/O error reading tags file";
            return AddPending(&pending);
        case kTagFailure:
            return "Unexpected end-of-file while reading tags";
        case kTagLine:
            if (len == 0)
                continue;  // an empty line holds no tag
            int32_t nameLen;
            if (const char *err = CheckTagLine(line, len, &nameLen))
                return err;
            if (const char *err = PrepareCtag(line, len, nameLen, &pending.prepared[pending.count]))
                return err;
            if (++pending.count == kBatch)
                if (const char *err = AddPending(&pending))
                    return err;
        }
    }
}

const char *AppendCtags(const char *path)
{
    // Binary: a CRLF line end is handled by ReadTagLine on every platform.
    FILE *f = fopen(path, "rb");
    if (!f)
        return "Cant open tags file for reading";
    const char *err = AppendCtagsFile(f);
    fclose(f);
    return err;
}
