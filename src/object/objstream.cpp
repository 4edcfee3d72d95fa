#include "object/objstream.h"

#include <cstring>

#include "platform/platform.h"

namespace {

// Skips longer than this seek rather than read. A seek costs about as much
// as copying a few kilobytes.
constexpr int64_t kSeekMin = 8 << 10;

// After a seek the next refill asks for this much only: what follows
// skipped section data is mostly a few patches and the next section's
// header, before its own data is skipped again.
constexpr size_t kReadAfterSeek = 8 << 10;

}  // namespace

void OpenObjStream(ObjStream *s, FILE *f)
{
    s->file = f;
    s->pos = s->end = s->buf;
    s->ended = false;
    s->consumed = 0;
    s->nextRead = sizeof s->buf;
    s->fileSize = RegularFileBytesLeft(f);
}

void OpenObjStreamBytes(ObjStream *s, const unsigned char *bytes, size_t size)
{
    s->file = nullptr;
    s->pos = bytes;
    s->end = bytes + size;
    s->ended = false;
    s->consumed = static_cast<int64_t>(size);
    s->nextRead = sizeof s->buf;
    s->fileSize = static_cast<int64_t>(size);
}

int RefillObjStream(ObjStream *s)
{
    size_t got = s->ended || !s->file ? 0 : fread(s->buf, 1, s->nextRead, s->file);
    s->nextRead = sizeof s->buf;
    s->consumed += static_cast<int64_t>(got);
    s->pos = s->buf;
    s->end = s->buf + got;
    if (got == 0) {
        s->ended = true;
        return EOF;
    }
    return *s->pos++;
}

int32_t ReadLongSlow(ObjStream *s)
{
    unsigned char bytes[4];
    for (unsigned char &b : bytes) {
        int c = ReadByte(s);
        if (c == EOF)
            return -1;
        b = static_cast<unsigned char>(c);
    }
    return DecodeLong(bytes);
}

int SkipFileBytes(ObjStream *s, int32_t count)
{
    if (count <= 0)
        return 0;
    auto left = static_cast<int64_t>(count);
    int64_t buffered = s->end - s->pos;
    if (left <= buffered) {
        s->pos += left;
        return 0;
    }
    left -= buffered;
    s->pos = s->end;
    // A regular file of known size: seek instead of reading, and tell the
    // end of the file from the size, since a seek past it succeeds.
    if (s->fileSize >= 0 && !s->ended && left > kSeekMin) {
        if (s->consumed + left > s->fileSize) {
            s->consumed = s->fileSize;
            s->ended = true;
            return 1;
        }
        if (SeekForward(s->file, left)) {
            s->consumed += left;
            s->nextRead = kReadAfterSeek;
            return 0;
        }
    }
    while (left > 0) {
        if (RefillObjStream(s) == EOF)
            return 1;
        --s->pos;  // the refill took one byte for the caller
        int64_t take = s->end - s->pos < left ? s->end - s->pos : left;
        s->pos += take;
        left -= take;
    }
    return 0;
}
