// The file names of the run's tag lines, each stored once.
//
// Object files name their source files again and again (every object of a
// project names the same includes), and every line of a symbol names one.
// Lines made from symbols hold a file name's id instead of its text.
#pragma once

#include <cstddef>
#include <cstdint>

// The id of the file name of len bytes, storing it first if it is new.
// Returns none, or kOutOfMemory.
const char *InternFileName(const char *name, size_t len, uint32_t *id);

// The stored text (not zero-terminated) and its length. Eight bytes may be
// read from any place in the text: there is room after every one.
const char *FileNameText(uint32_t id, size_t *len);

// How many names are stored: their ids are 0 up to this count.
size_t NumFileNames();

// Forgets every name; ids become invalid.
void ClearFileNames();
