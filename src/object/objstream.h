// Reading an object file: bytes, LONGs and skips from a buffered stream.
//
// The stream keeps its own buffer on top of the FILE, so that a byte costs a
// compare and a load, a string is found with one scan, and a large skip of
// section data in a regular file is a seek rather than a copy.
#pragma once

#include <cstdint>
#include <cstdio>

#include "common/bytes.h"

struct ObjStream {
    FILE *file;
    const unsigned char *pos;
    const unsigned char *end;
    bool ended;        // a read met the end of the file or a read error
    int64_t fileSize;  // -1 unless a regular file
    int64_t consumed;  // bytes taken from the file so far, seeks included
    size_t nextRead;   // bytes the next refill asks for
    unsigned char buf[1 << 16];
};

// Starts reading f from its current position.
void OpenObjStream(ObjStream *s, FILE *f);

// Starts reading the size bytes at bytes, which stay in place while it
// reads: the end of them is the end of the file.
void OpenObjStreamBytes(ObjStream *s, const unsigned char *bytes, size_t size);

// Refills the buffer; returns the next byte, or EOF (and sets ended).
int RefillObjStream(ObjStream *s);

// One byte, or EOF.
inline int ReadByte(ObjStream *s)
{
    return s->pos < s->end ? *s->pos++ : RefillObjStream(s);
}

// The slow path of ReadLong, across the end of the buffer.
int32_t ReadLongSlow(ObjStream *s);

// A little-endian 32-bit value; -1 when the file ends before its fourth byte.
inline int32_t ReadLong(ObjStream *s)
{
    if (s->end - s->pos < 4)
        return ReadLongSlow(s);
    const unsigned char *p = s->pos;
    s->pos += 4;
    return DecodeLong(p);
}

// Drops count bytes. Returns 1 when the file ended first, else 0; a count of
// zero or less skips nothing.
int SkipFileBytes(ObjStream *s, int32_t count);

// The bytes of a regular file not read yet, or -1 (a pipe, a device).
inline int64_t FileBytesLeft(const ObjStream *s)
{
    return s->fileSize < 0 ? -1 : s->fileSize - s->consumed + (s->end - s->pos);
}

// True once a read has met the end of the file or a read error.
inline bool StreamEnded(const ObjStream *s)
{
    return s->ended;
}
