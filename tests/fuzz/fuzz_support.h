// What the in-memory fuzz targets share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "tags/ctagset.h"
#include "tags/sortctags.h"

// The input as a readable stream (an empty one for no bytes), or none.
inline FILE *OpenInput(const uint8_t *data, size_t size)
{
    return size ? fmemopen(const_cast<uint8_t *>(data), size, "rb") : fopen("/dev/null", "rb");
}

// Gathers and sorts whatever the input put into the tag set, then empties it.
inline void SortAndClearCtags()
{
    CtagList list = GatherCtags();
    SortCtags(list);
    FreeCtagList(list);
    ClearCtags();
}
