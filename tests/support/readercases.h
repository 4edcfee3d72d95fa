// Object files that each make the reader fail with one of its messages, for
// the tests of what the user sees on every platform.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "objwriter.h"
#include "process.h"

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

// Writes each case as in.o into dir, beside a tags file, and checks what
// run (quillmark in.o, in dir) shows the user: status 1, the message and its
// detail ending in newline ("\n", or "\r\n" on Windows), nothing on
// standard output, the tags file as it was and nothing else written.
void ExpectEveryReaderMessage(const std::string &dir, const std::function<testenv::Result()> &run,
                              const std::string &newline);

}  // namespace testobj
