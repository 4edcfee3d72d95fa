// Object files that each make the reader fail with one of its messages, for
// the tests of what the user sees on every platform.
#pragma once

#include <string>
#include <vector>

#include "objwriter.h"

namespace testobj {

// One file node, one ROM label, one ROM section with a patch.
Obj Base();

template <typename F>
Obj With(F change)
{
    Obj obj = Base();
    change(obj);
    return obj;
}

// The bytes of obj up to (not including) its symbol records, then extra.
std::string UpToSymbols(const Obj &obj, const std::string &extra);
std::string UpToSections(const Obj &obj, const std::string &extra);
// bytes without its last dropped bytes.
std::string Cut(const std::string &bytes, size_t dropped);

struct ReaderCase {
    const char *what;
    std::string bytes;
    const char *message;
    const char *detail;  // the string reader's, or none
};

// Every message of the reader, from the first check to the last.
std::vector<ReaderCase> ReaderCases();

}  // namespace testobj
