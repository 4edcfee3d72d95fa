#include "object/stringpool.h"

#include <cstring>

#include "common/blocks.h"

namespace {

// The pool: names are carved out of blocks of 1 MiB that are kept from one
// file to the next. A string is given room for the longest one and its
// zero byte, and what it does not use is given back.
Blocks stringBuf = {size_t{1} << 20, 0, 0, {}, {}};

constexpr size_t kRoom = kMaxStrLen + 1;

}  // namespace

const char *error_ReadStr;
char *stringBufPtr;

void ResetStringPool()
{
    RewindBlocks(&stringBuf);
    stringBufPtr = nullptr;
}

const char *ReadStr(ObjStream *s, size_t *len)
{
    auto *start = static_cast<char *>(CarveBytes(&stringBuf, kRoom));
    if (!start) {
        error_ReadStr = "Exhausted string memory";
        return nullptr;
    }
    stringBufPtr = start;
    // The bytes stored when the string ends, and what it leaves unused.
    auto finish = [&]() {
        size_t n = static_cast<size_t>(stringBufPtr - start);
        ReturnBytes(&stringBuf, kRoom - n);
        if (len)
            *len = n - 1;
        return start;
    };
    for (;;) {
        // Take the buffered bytes up to the zero byte in one go, but never
        // more than fits the longest string and its zero byte.
        size_t room = kRoom - static_cast<size_t>(stringBufPtr - start);
        size_t avail = static_cast<size_t>(s->end - s->pos);
        size_t n = avail < room ? avail : room;
        const void *zero = memchr(s->pos, 0, n);
        size_t take = zero ? static_cast<size_t>(static_cast<const unsigned char *>(zero) - s->pos) + 1 : n;
        memcpy(stringBufPtr, s->pos, take);
        stringBufPtr += take;
        s->pos += take;
        if (zero)
            return finish();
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
        if (c == 0)
            return finish();
        if (stringBufPtr - start > kMaxStrLen) {
            error_ReadStr = "Exceeded max string length";
            return nullptr;
        }
    }
}

void FreeStringPool()
{
    FreeBlocks(&stringBuf);
    stringBufPtr = nullptr;
}
