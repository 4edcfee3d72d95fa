// Reading and checking one object file into the object tables.
#pragma once

#include <cstddef>
#include <cstdio>

// Reads the object file at path into nodes, symbols and sections, with their
// names in the string pool. Returns none on success, else a fixed message;
// error_ReadStr then holds the string reader's detail, if any. Revision 9
// is read, and with laterRevisions (-r) revisions 10 to 13 as well, each
// file in its own revision's layout. With readUses (-u) the expressions of
// patches and assertions are walked too, and the names they use fill
// objUses; an assertion that is cut short or damaged is left out without
// failing the file. Returns kOutOfMemory when objUses cannot grow.
const char *ReadObj(const char *path, bool laterRevisions = false, bool readUses = false);

// The same for a stream already open for binary reading; it stays open.
const char *ReadObjFile(FILE *f, bool laterRevisions = false, bool readUses = false);

// Reads only the header and the nodes of the object file held in the size
// bytes at bytes, of any revision read with -r, into nodes (their names in
// the string pool): the files and macros that the assembler read. Returns
// none on success, else a fixed message.
const char *ReadObjNodes(const unsigned char *bytes, size_t size);

// How many tag lines the object file at path can give at most, from its
// header and its size (a defined symbol takes at least 19 bytes), without
// reading it; 0 when that cannot be told or the reader would refuse its
// revision. A hint for sizing, never checked.
size_t MaxLinesOfObj(const char *path, bool laterRevisions = false);
