#include "tags/appendctags.h"

#include "common/bytes.h"
#include "platform/platform.h"
#include "tags/ctagset.h"
#include "tags/tagline.h"

TagLineResult ReadTagLine(FILE *f, char *buffer, int32_t *len)
{
    int32_t n = 0;
    bool pendingCR = false;  // a carriage return that may end the line
    for (;;) {
        int c = ReadCharUnlocked(f);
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

// Checks the first three fields of a line; sets *nameLen.
const char *CheckTagLine(const char *line, int32_t len, int32_t *nameLen)
{
    const TagFieldSpans f = SplitTagFields(line, len);
    *nameLen = f.nameLen;
    if (!AllInRange<kFirstPrintable, kLastPrintable>(line, static_cast<size_t>(f.nameLen)))
        return "Read invalid tag line";
    // What follows a third tab is not examined.
    if (f.nameLen == 0 || f.fileEnd == f.fileStart || f.addrEnd == f.addrStart)
        return "Read invalid tag line";
    return nullptr;
}

}  // namespace

const char *AppendCtagsFile(FILE *f)
{
    static char line[kMaxTagLineLen + 1];
    for (;;) {
        int32_t len;
        switch (ReadTagLine(f, line, &len)) {
        case kTagEnd:
            return ferror(f) ? "I/O error reading tags file" : nullptr;
        case kTagFailure:
            return "Unexpected end-of-file while reading tags";
        case kTagLine:
            if (len == 0)
                continue;  // an empty line holds no tag
            int32_t nameLen;
            if (const char *err = CheckTagLine(line, len, &nameLen))
                return err;
            if (const char *err = AddCtag(line, len, nameLen))
                return err;
        }
    }
}

const char *AppendCtags(const char *path)
{
    // Binary: a CRLF line end is handled by ReadTagLine on every platform.
    FILE *f = OpenForReading(path);
    if (!f)
        return "Cant open tags file for reading";
    const char *err = AppendCtagsFile(f);
    fclose(f);
    return err;
}
