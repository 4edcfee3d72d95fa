#include "object/objstream.h"

int32_t ReadLong(FILE *f)
{
    uint32_t value = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        int c = ReadByte(f);
        if (c == EOF)
            return -1;
        value |= static_cast<uint32_t>(c) << shift;
    }
    return static_cast<int32_t>(value);
}

int SkipFileBytes(FILE *f, int32_t count)
{
    // Read rather than seek: a seek past the end succeeds silently, and the
    // input may be a pipe.
    char scratch[16384];
    while (count > 0) {
        size_t want = count < static_cast<int32_t>(sizeof scratch) ? static_cast<size_t>(count) : sizeof scratch;
        size_t got = fread(scratch, 1, want, f);
        if (got != want)
            return 1;
        count -= static_cast<int32_t>(got);
    }
    return 0;
}
