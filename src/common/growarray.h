// Growing an array one element at a time, as a table without a count in
// the file fills.
#pragma once

#include <cstddef>
#include <cstdlib>

// Makes room for one more element in *items, which holds count of the
// *cap allocated, doubling it (to first at the start). False when no
// memory was left; *items is then as it was.
template <typename T>
bool GrowArray(T **items, size_t count, size_t *cap, size_t first = 1024)
{
    if (count < *cap)
        return true;
    size_t grown = *cap ? 2 * *cap : first;
    auto *moved = static_cast<T *>(realloc(*items, grown * sizeof(T)));
    if (!moved)
        return false;
    *items = moved;
    *cap = grown;
    return true;
}
