// Arrays that grow as they fill: the tables of an object, which are as
// large as the file holds, and those without a count in the file.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "platform/platform.h"

// Makes *items, of which *cap are allocated, hold at least count elements,
// doubling the allocation (from first at the start). The elements added
// are left as they come. False when no memory was left; *items is then as
// it was.
template <typename T>
bool ReserveArray(T **items, size_t count, size_t *cap, size_t first = 1024)
{
    if (count <= *cap)
        return true;
    size_t grown = *cap ? *cap : first;
    while (grown < count)
        grown *= 2;
    T *moved;
    if (grown * sizeof(T) < kLargeBlockMin) {
        moved = static_cast<T *>(realloc(*items, grown * sizeof(T)));
        if (!moved)
            return false;
    } else {
        // Moved by hand, since realloc would take it off huge pages.
        moved = static_cast<T *>(AllocLarge(grown * sizeof(T)));
        if (!moved)
            return false;
        if (*cap)
            memcpy(static_cast<void *>(moved), *items, *cap * sizeof(T));
        free(*items);
    }
    *items = moved;
    *cap = grown;
    return true;
}

// The same, with the elements added zero-filled.
template <typename T>
bool FitArray(T **items, size_t count, size_t *cap, size_t first = 1024)
{
    const size_t had = *cap;
    if (!ReserveArray(items, count, cap, first))
        return false;
    memset(static_cast<void *>(*items + had), 0, (*cap - had) * sizeof(T));
    return true;
}

// Makes room for one more element in *items, which holds count.
template <typename T>
bool GrowArray(T **items, size_t count, size_t *cap, size_t first = 1024)
{
    return ReserveArray(items, count + 1, cap, first);
}
