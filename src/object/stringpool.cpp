#include "object/stringpool.h"

#include <cstdlib>
#include <cstring>


namespace {

constexpr size_t kChunkBytes = size_t{1} << 20;

struct PoolChunk {
    PoolChunk *next;
    char bytes[kChunkBytes];
};

PoolChunk *stringBuf;   // first chunk
PoolChunk *curChunk;    // chunk that stringBufPtr points into
char *stringBufEnd;     // end of curChunk

// Makes room for a whole string (255 characters and the zero byte) so that no
// string spans two chunks. False when no memory is left.
bool ReserveString()
{
    if (curChunk && stringBufEnd - stringBufPtr >= kMaxStrLen + 1)
        return true;
    PoolChunk *next = curChunk ? curChunk->next : stringBuf;
    if (!next) {
        next = static_cast<PoolChunk *>(std::malloc(sizeof(PoolChunk)));
        if (!next)
            return false;
        next->next = nullptr;
        if (curChunk)
            curChunk->next = next;
        else
            stringBuf = next;
    }
    curChunk = next;
    stringBufPtr = next->bytes;
    stringBufEnd = next->bytes + kChunkBytes;
    return true;
}

}  // namespace

const char *error_ReadStr;
char *stringBufPtr;

void ResetStringPool()
{
    curChunk = nullptr;
    stringBufPtr = nullptr;
    stringBufEnd = nullptr;
}

const char *ReadStr(ObjStream *s, size_t *len)
{
    if (!ReserveString()) {
        error_ReadStr = "Exhausted string memory";
        return nullptr;
    }
    char *start = stringBufPtr;
    for (;;) {
        // Take the buffered bytes up to the zero byte in one go, but never
        // more than fits the longest string and its zero byte.
        size_t room = static_cast<size_t>(kMaxStrLen + 1 - (stringBufPtr - start));
        size_t avail = static_cast<size_t>(s->end - s->pos);
        size_t n = avail < room ? avail : room;
        const void *zero = memchr(s->pos, 0, n);
        size_t take = zero ? static_cast<size_t>(static_cast<const unsigned char *>(zero) - s->pos) + 1 : n;
        memcpy(stringBufPtr, s->pos, take);
        stringBufPtr += take;
        s->pos += take;
        if (zero) {
            if (len)
                *len = static_cast<size_t>(stringBufPtr - start) - 1;
            return start;
        }
        if (stringBufPtr - start > kMaxStrLen) {
            error_ReadStr = "Exceeded max string length";
            return nullptr;
        }
        // The buffer ran out inside the string.
        int c = ReadByte(s);
        if (c == EOF) {
            error_ReadStr = "End-of-file before string terminator";
            return nullptr;
        }
        *stringBufPtr++ = static_cast<char>(c);
        if (c == 0) {
            if (len)
                *len = static_cast<size_t>(stringBufPtr - start) - 1;
            return start;
        }
        if (stringBufPtr - start > kMaxStrLen) {
            error_ReadStr = "Exceeded max string length";
            return nullptr;
        }
    }
}

void FreeStringPool()
{
    while (stringBuf) {
        PoolChunk *next = stringBuf->next;
        std::free(stringBuf);
        stringBuf = next;
    }
    ResetStringPool();
}
