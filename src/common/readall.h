// Reading a stream to its end, for the files that are taken whole.
#pragma once

#include <cstdio>
#include <string>

// Appends everything left in f to *text; false on a read error.
inline bool ReadAll(FILE *f, std::string *text)
{
    char chunk[1 << 16];
    size_t got;
    while ((got = fread(chunk, 1, sizeof chunk, f)) > 0)
        text->append(chunk, got);
    return !ferror(f);
}
