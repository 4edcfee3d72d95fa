// The uses of the run: every place where an object recorded a use of a
// name, each distinct one once, for the uses file (-u).
#pragma once

#include <cstddef>
#include <cstdint>

// A used name as the set stores it: its copy, and its first sixteen bytes
// as two numbers that order like them (big-endian, zero after the name's
// end), so that ordering the uses compares numbers only. Two names of at
// most sixteen bytes are equal exactly when those numbers are; a longer
// one has a number of its own for the rest (tail), its rank among the
// longer names once SortUses has ranked them.
struct UseName {
    uint64_t head[2];
    const char *text;  // not zero-terminated; eight bytes readable from anywhere in it
    uint32_t len;
    uint32_t tail;     // 0 for a name of at most sixteen bytes
};

// One line of the uses file: NAME \t FILE \t LINE ;" \t r.
struct Use {
    UseName name;
    uint32_t fileId;  // see tags/filenames.h
    int32_t lineNo;
};

// Stores a copy of the name of len bytes. The same name may be stored
// more than once (once per object that uses it); SortUses takes equal
// names as one. Returns none, or kOutOfMemory.
const char *StoreUseName(const char *name, size_t len, UseName *stored);

// Adds the use of that name at that file and line. Returns none, or
// kOutOfMemory.
const char *AddUse(const UseName &name, uint32_t fileId, int32_t lineNo);

// Sorts the uses by name, then file (both in byte order, a proper prefix
// first), then line, and drops repeated ones. Returns none, or
// kOutOfMemory with the set unchanged.
const char *SortUses();

// The uses, in the order SortUses left them.
extern const Use *uses;
extern size_t numUses;

// Writes the line of uses[i] (no line end) to out, which has room for the
// longest tag line, and returns its length. Called for i from 0 up, it
// fetches the names of later uses ahead.
size_t FormatUse(size_t i, char *out);

// Forgets every use and gives the memory back.
void ClearUses();
