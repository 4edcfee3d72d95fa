// The pool that holds every name of the object file being read.
//
// It grows in fixed-size chunks that never move, so a name stays valid until
// the pool is reset for the next file. Chunks are kept for reuse.
#pragma once

#include "object/objstream.h"

// Longest string an object file may hold, without its zero byte.
constexpr int kMaxStrLen = 255;

// Detail of the last failed ReadStr, or none.
extern const char *error_ReadStr;

// Empties the pool; earlier names become invalid.
void ResetStringPool();

// Reads one zero-terminated string into the pool. Returns it, or none with
// error_ReadStr set. Sets *len, when given, to the string's length.
const char *ReadStr(ObjStream *s, size_t *len = nullptr);

// Gives the pool's memory back (at the end of the run).
void FreeStringPool();
