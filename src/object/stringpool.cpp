#include "object/stringpool.h"

#include <bit>
#include <cstdint>
#include <cstring>

#include "common/blocks.h"

namespace {

// The pool: names are carved out of blocks of 2 MiB (a huge page each, see
// AllocLarge) that are kept from one file to the next. A string is given
// room for the longest one and its zero byte, and what it does not use is
// given back.
Blocks stringBuf = {size_t{2} << 20, 0, 0, {}, {}};

constexpr size_t kRoom = kMaxStrLen + 1;
static_assert(kRoom % 8 == 0, "the room is copied into a word at a time");

}  // namespace

const char *error_ReadStr;

void ResetStringPool()
{
    RewindBlocks(&stringBuf);
}

namespace {

// Whether a word holds a zero byte: the lowest high bit set marks the
// first one (higher ones may be false).
inline uint64_t ZeroBytes(uint64_t w)
{
    constexpr uint64_t kOnes = 0x0101010101010101ull;
    constexpr uint64_t kHighs = 0x8080808080808080ull;
    return (w - kOnes) & ~w & kHighs;
}

// The string read into start, which has room for kRoom bytes, from a buffer
// that may end inside it.
const char *ReadStrSlow(ObjStream *s, char *start, size_t *len)
{
    char *at = start;
    // The bytes stored when the string ends, and what it leaves unused.
    auto finish = [&]() {
        size_t n = static_cast<size_t>(at - start);
        ReturnBytes(&stringBuf, kRoom - n);
        if (len)
            *len = n - 1;
        return start;
    };
    for (;;) {
        // Take the buffered bytes up to the zero byte in one go, but never
        // more than fits the longest string and its zero byte.
        size_t room = kRoom - static_cast<size_t>(at - start);
        size_t avail = static_cast<size_t>(s->end - s->pos);
        size_t n = avail < room ? avail : room;
        const void *zero = memchr(s->pos, 0, n);
        size_t take = zero ? static_cast<size_t>(static_cast<const unsigned char *>(zero) - s->pos) + 1 : n;
        memcpy(at, s->pos, take);
        at += take;
        s->pos += take;
        if (zero)
            return finish();
        if (at - start > kMaxStrLen) {
            error_ReadStr = "Exceeded max string length";
            return nullptr;
        }
        // The buffer ran out inside the string.
        int c = ReadByte(s);
        if (c == EOF) {
            error_ReadStr = "End-of-file before string terminator";
            return nullptr;
        }
        *at++ = static_cast<char>(c);
        if (c == 0)
            return finish();
        if (at - start > kMaxStrLen) {
            error_ReadStr = "Exceeded max string length";
            return nullptr;
        }
    }
}

}  // namespace

const char *ReadStr(ObjStream *s, size_t *len)
{
    auto *start = static_cast<char *>(CarveBytes(&stringBuf, kRoom));
    if (!start) {
        error_ReadStr = "Exhausted string memory";
        return nullptr;
    }
    if (static_cast<size_t>(s->end - s->pos) < kRoom)
        return ReadStrSlow(s, start, len);
    // The longest string fits in what is buffered: copied a word at a time
    // up to the word that holds its zero byte, which the room holds too.
    const unsigned char *from = s->pos;
    for (size_t i = 0; i < kRoom; i += 8) {
        uint64_t w;
        memcpy(&w, from + i, 8);
        memcpy(start + i, &w, 8);
        if (uint64_t zero = ZeroBytes(w)) {
            size_t n = i + static_cast<size_t>(std::countr_zero(zero)) / 8;
            s->pos = from + n + 1;
            ReturnBytes(&stringBuf, kRoom - n - 1);
            if (len)
                *len = n;
            return start;
        }
    }
    error_ReadStr = "Exceeded max string length";
    return nullptr;
}

void FreeStringPool()
{
    FreeBlocks(&stringBuf);
}
