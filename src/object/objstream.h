// Low-level reads from an object file stream.
#pragma once

#include <cstdint>
#include <cstdio>

// One byte, or EOF. Unlocked: the tool has one thread and reads byte by byte.
inline int ReadByte(FILE *f)
{
#if defined(_POSIX_C_SOURCE) || defined(__unix__)
    return getc_unlocked(f);
#else
    return getc(f);
#endif
}

// A little-endian 32-bit value; -1 when the file ends before its fourth byte.
int32_t ReadLong(FILE *f);

// Drops count bytes. Returns 1 when the file ended first, else 0; a count of
// zero or less skips nothing.
int SkipFileBytes(FILE *f, int32_t count);

// True once a read has met the end of the file or a read error.
inline bool StreamEnded(FILE *f)
{
    return feof(f) || ferror(f);
}
