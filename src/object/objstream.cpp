#include "object/objstream.h"

void OpenObjStream(ObjStream *s, FILE *f)
{
    s->file = f;
    s->pos = s->end = s->buf;
    s->ended = false;
}

int RefillObjStream(ObjStream *s)
{
    size_t got = s->ended ? 0 : fread(s->buf, 1, sizeof s->buf, s->file);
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
    auto left = static_cast<int64_t>(count);
    while (left > 0) {
        if (s->pos == s->end) {
            if (RefillObjStream(s) == EOF)
                return 1;
            --s->pos;  // the refill took one byte for the caller
        }
        int64_t take = s->end - s->pos < left ? s->end - s->pos : left;
        s->pos += take;
        left -= take;
    }
    return 0;
}
