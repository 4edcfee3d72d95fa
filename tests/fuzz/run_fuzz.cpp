// Fuzz target: whole runs over real files. The input is cut into a tags
// file and up to three object files, each preceded by a two-byte length;
// the first byte's bit 0 picks -a, its bit 1 -r, its bit 2 -m, its bit 3
// -u.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "driver/run.h"

namespace {

std::string dir;

void Put(const std::string &path, const uint8_t *data, size_t size)
{
    FILE *f = fopen(path.c_str(), "wb");
    if (!f)
        abort();
    if (size)
        fwrite(data, 1, size, f);
    fclose(f);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    char tmpl[] = "/tmp/quillmark-fuzz-XXXXXX";
    if (!mkdtemp(tmpl))
        abort();
    dir = tmpl;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    bool append = data[0] & 1;
    bool laterRevisions = data[0] & 2;
    bool macroSymbols = data[0] & 4;
    bool usesFile = data[0] & 8;
    size_t at = 1;
    std::vector<std::string> args = {"quillmark"};
    if (append)
        args.push_back("-a");
    if (laterRevisions)
        args.push_back("-r");
    if (macroSymbols)
        args.push_back("-m");
    if (usesFile) {
        args.push_back("-u");
        args.push_back(dir + "/uses");
    }
    args.push_back("-f");
    args.push_back(dir + "/tags");
    for (int part = 0; part < 4 && at < size; ++part) {
        size_t len = at + 2 <= size ? (data[at] | data[at + 1] << 8) : 0;
        at += 2;
        if (at > size)
            at = size;
        if (len > size - at)
            len = size - at;
        std::string path = part == 0 ? dir + "/tags" : dir + "/o" + std::to_string(part) + ".o";
        Put(path, data + at, len);
        at += len;
        if (part > 0)
            args.push_back(path);
    }
    std::vector<char *> argv;
    for (std::string &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    RunQuillmark(static_cast<int>(args.size()), argv.data());
    return 0;
}
