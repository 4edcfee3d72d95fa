// What differs between the object format revisions this tool reads. The
// reader consults the record of the file's own revision and nothing else,
// so a new revision is one more row here.
#pragma once

#include <cstdint>

struct Revision {
    int32_t number;
    // Each section record holds its node id and the line of its SECTION
    // line, two LONGs between the name and the size (11 and later).
    bool sectionSource;
    // Bit 7 of a node's type byte marks a quiet node; bits 0 to 6 are the
    // type (13 and later).
    bool quietNodes;
    // The assembler wrote every source file node with the macro type. A
    // macro node's name always holds "::" (FILE::MACRO), a file's never
    // does, so that tells them apart (10 and 11).
    bool filesTypedAsMacros;
};

// The traits of revision number, or none when it is not read: only 9 is,
// unless laterRevisions (-r) adds 10 to 13.
const Revision *FindRevision(int32_t number, bool laterRevisions);
