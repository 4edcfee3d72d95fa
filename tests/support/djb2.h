// DJB2 as its definition gives it, one character at a time and all 32
// bits: the reference that the tag set's eight-bit bucket hash is checked
// against.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

// h * 33 + c for each of n characters, taken as signed bytes, from h.
inline uint32_t ReferenceDJB2Bytes(uint32_t h, const char *text, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        h = h * 33 + static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(text[i])));
    return h;
}

// Over a zero-terminated text, from 5381.
inline uint32_t ReferenceDJB2(const char *text)
{
    return ReferenceDJB2Bytes(5381, text, strlen(text));
}
