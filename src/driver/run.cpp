// The run sequence: parse the command line, read every object file into the
// tag set (and with -u the uses set), then write the sorted set to the tags
// file, and then the uses file.
#include "driver/run.h"

#include <cstdio>

#include "driver/cmdline.h"
#include "driver/writetags.h"
#include "driver/writeuses.h"
#include "object/objtables.h"
#include "object/readobj.h"
#include "object/stringpool.h"
#include "platform/platform.h"
#include "tags/appendctags.h"
#include "tags/createctags.h"
#include "tags/ctagset.h"
#include "tags/sortctags.h"
#include "uses/createuses.h"
#include "uses/useset.h"

namespace {

int ReadObjects(int argc, char **argv, const Options &opts)
{
    // Sizing the set's index for every object at once saves growing it
    // object by object, which for large runs costs more than the peeks.
    size_t lines = 0;
    for (int i = opts.firstObject; i < argc; ++i)
        lines += MaxLinesOfObj(argv[i], opts.laterRevisions);
    ReserveCtags(lines);
    const bool readUses = opts.usesPath != nullptr;
    for (int i = opts.firstObject; i < argc; ++i) {
        const char *err = ReadObj(argv[i], opts.laterRevisions, readUses);
        if (err == kOutOfMemory) {
            fprintf(stderr, "%s\n", err);
            return 1;
        }
        if (err) {
            fprintf(stderr, "Error reading object file %s: %s", argv[i], err);
            if (error_ReadStr)
                fprintf(stderr, " (%s)\n", error_ReadStr);
            else
                fputc('\n', stderr);
            return 1;
        }
        err = CreateCtags(opts.macroSymbols);
        if (!err && readUses)
            err = CreateUses(opts.macroSymbols);
        if (err) {
            fprintf(stderr, "%s\n", err);
            return 1;
        }
    }
    return 0;
}

int LoadTagsFile(const Options &opts)
{
    const char *err = AppendCtags(opts.tagsPath);
    if (!err)
        return 0;
    if (err == kOutOfMemory)
        fprintf(stderr, "%s\n", err);
    else
        fprintf(stderr, "Error parsing tags file (append mode): %s", err);
    return 1;
}

// Once the tags file is written: the uses file, of this run's objects only.
int WriteUsesFile(const Options &opts)
{
    const char *err = SortUses();
    if (!err)
        err = WriteUses(opts.usesPath);
    if (!err)
        return 0;
    fprintf(stderr, "%s\n", err);
    return 1;
}

// The message for outputs that would be written over each other or over
// an object file (a typo such as -f *.o), or none.
const char *CheckOutputs(int argc, char **argv, const Options &opts)
{
    if (opts.usesPath && SameOutputFile(opts.tagsPath, opts.usesPath))
        return "The uses file and the tags file are the same file";
    for (int i = opts.firstObject; i < argc; ++i) {
        if (SameOutputFile(opts.tagsPath, argv[i]))
            return "The tags file is one of the object files";
        if (opts.usesPath && SameOutputFile(opts.usesPath, argv[i]))
            return "The uses file is one of the object files";
    }
    return nullptr;
}

int Run(int argc, char **argv, const Options &opts)
{
    if (const char *err = CheckOutputs(argc, argv, opts)) {
        fprintf(stderr, "%s\n", err);
        return 1;
    }
    if (opts.append && LoadTagsFile(opts) != 0)
        return 1;
    if (ReadObjects(argc, argv, opts) != 0)
        return 1;
    // Only now that every input has been read is the tags file touched.
    // The duplicate index is not needed any more: its memory goes first.
    CloseCtagIndex();
    CtagList list = GatherCtags();
    if ((list.count && !list.refs) || !SortCtags(list)) {
        FreeCtagList(list);
        fprintf(stderr, "%s\n", kOutOfMemory);
        return 1;
    }
    const char *err = WriteCtags(opts.tagsPath, list);
    FreeCtagList(list);
    if (err) {
        fputs(err, stderr);
        if (err != kCantOpenTags)
            fputc('\n', stderr);
        return 1;
    }
    return opts.usesPath ? WriteUsesFile(opts) : 0;
}

}  // namespace

int RunQuillmark(int argc, char **argv)
{
    Options opts;
    if (!ParseCmdLine(argc, argv, &opts)) {
        PrintUsage();
        return 0;
    }
    int status = Run(argc, argv, opts);
    ClearCtags();
    ClearUses();
    FreeObjTables();
    FreeStringPool();
    return status;
}
