// Loading an existing tags file into the tag set (append mode).
#pragma once

#include <cstdint>
#include <cstdio>

#include "tags/ctag.h"

// Longest line of a tags file, without its line end.
constexpr int32_t kMaxTagLineLen = kMaxCtagLineLen;

enum TagLineResult {
    kTagLine,     // a line is in the buffer
    kTagEnd,      // end of the file before any character of a line
    kTagFailure,  // a line without its newline, or longer than kMaxTagLineLen
};

// Reads one line into buffer (kMaxTagLineLen + 1 bytes), zero-terminated,
// and sets *len. A carriage return just before the newline belongs to the
// line end; zero bytes are kept.
TagLineResult ReadTagLine(FILE *f, char *buffer, int32_t *len);

// Adds every line of the tags file at path to the tag set, after checking
// that its name, file and address fields are present and its name printable.
// Empty lines are skipped. Returns none, a fixed message, or AddCtag's.
const char *AppendCtags(const char *path);

// The same for a stream already open for binary reading; it stays open.
const char *AppendCtagsFile(FILE *f);
