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

// What a file name adds to the DJB2 of a symbol's line that holds it,
// worked out once per file: DJB2 is h = h * 33 + c a character, so for a
// file name F, h(X F) = h(X) * 33^|F| + g(F), with g the same hash started
// from 0. This leaves only the name and the line number to hash per line.
struct CtagFileHash {
    unsigned power;  // 33^|F|, modulo 256
    unsigned sum;    // g(F), modulo 256
};
CtagFileHash HashCtagFile(const char *file, size_t len);

// The bucket of the line that fields stand for (fields.bucket aside), its
// file name's part given by HashCtagFile: the same as the DJB2 of the
// written line.
unsigned CtagFieldsBucket(const CtagFields &fields, CtagFileHash file);

// Writes the decimal digits of a line number (0 or more) to p and returns
// their end.
char *FormatLineNo(char *p, int32_t lineNo);

// Writes the line NAME \t FILE \t LINE ;" \t KIND to out, which has room
// for kMaxCtagLineLen bytes, and returns its length: name and file (by its
// id, see filenames.h) at most 255 bytes each, eight bytes readable from
// anywhere inside the name.
int32_t FormatFieldsLine(const char *name, size_t nameLen, uint32_t fileId, int32_t lineNo, char kind, char *out);

// Writes the entry's line (at most kMaxCtagLineLen bytes, no line end) to
// out, which has room for kMaxCtagLineLen bytes, and returns its length.
int32_t FormatCtag(const Ctag *tag, char *out);

// The first three fields of any tags file's line, as their offsets in it:
// the name (before the first tab), the file (to the second) and the
// address (to the third, or the line's end); what follows a third tab is
// the rest, not examined here. A field that is missing is empty.
struct TagFieldSpans {
    int32_t nameLen;
    int32_t fileStart, fileEnd;
    int32_t addrStart, addrEnd;
};
TagFieldSpans SplitTagFields(const char *line, int32_t len);

// Whether the line (len bytes, its name the first nameLen) has exactly the
// form a symbol's line is written in: then *fields holds its name, line
// number and kind (not its file id or bucket), and *file and *fileLen its
// file name.
bool ParseCtagFields(const char *line, size_t len, size_t nameLen, CtagFields *fields, const char **file,
                     size_t *fileLen);
