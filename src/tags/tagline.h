// The tag line's format, the one place that knows it, both to write it and
// to recognise it: NAME \t FILE \t LINE ;" \t KIND, with LINE in decimal.
#pragma once

#include <cstddef>
#include <cstdint>

#include "tags/ctag.h"

// A line made from a symbol, as its fields: a name and a file name as an
// object file may hold them (1 to 255 characters, printable, the name
// without spaces), a line number of 0 or more and a kind of 'd', 'f' or
// 'v'. bucket is the low eight bits of the line's DJB2.
struct CtagFields {
    const char *name;
    int32_t nameLen;
    uint32_t fileId;  // see filenames.h
    int32_t lineNo;
    char kind;
    unsigned bucket;
};

// Writes TAB LINE ;" TAB KIND, the end of a symbol's line, and returns its
// end (at most 15 bytes).
char *FormatCtagEnd(char *p, int32_t lineNo, char kind);

// Writes the decimal digits of a line number (0 or more) to p and returns
// their end.
char *FormatLineNo(char *p, int32_t lineNo);

// Writes the entry's line (at most kMaxCtagLineLen bytes, no line end) to
// out, which has room for kMaxCtagLineLen bytes, and returns its length.
int32_t FormatCtag(const Ctag *tag, char *out);

// Whether the line (len bytes, its name the first nameLen) has exactly the
// form a symbol's line is written in: then *fields holds its name, line
// number and kind (not its file id or bucket), and *file and *fileLen its
// file name.
bool ParseCtagFields(const char *line, size_t len, size_t nameLen, CtagFields *fields, const char **file,
                     size_t *fileLen);
