// Hints to the compiler: fetching ahead and swapping bytes with the
// builtins where there are some, and plain code elsewhere.
#pragma once

#include <cstdint>

// Asks for the cache line holding p to be fetched, ahead of its use.
inline void Prefetch(const void *p)
{
#if defined(__GNUC__)
    __builtin_prefetch(p);
#else
    (void)p;
#endif
}

// The eight bytes of w in the opposite order.
inline uint64_t ByteSwap64(uint64_t w)
{
#if defined(__GNUC__)
    return __builtin_bswap64(w);
#else
    uint64_t r = 0;
    for (int i = 0; i < 8; ++i, w >>= 8)
        r = r << 8 | (w & 0xFF);
    return r;
#endif
}
