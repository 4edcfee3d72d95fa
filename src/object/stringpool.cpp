#include "object/stringpool.h"

#include <cstdlib>

#include "object/objstream.h"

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

const char *ReadStr(FILE *f)
{
    if (!ReserveString()) {
        error_ReadStr = "Exhausted string memory";
        return nullptr;
    }
    char *start = stringBufPtr;
    for (;;) {
        int c = ReadByte(f);
        if (c == EOF) {
            error_ReadStr = "End-of-file before string terminator";
            return nullptr;
        }
        *stringBufPtr++ = static_cast<char>(c);
        if (c == 0)
            return start;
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
