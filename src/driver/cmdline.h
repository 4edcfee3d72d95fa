// The command line: options, then object file paths.
#pragma once

struct Options {
    const char *tagsPath;  // "-f PATH"; "tags" by default
    bool append;           // "-a"
    bool laterRevisions;   // "-r": object revisions 10 to 13 too
    bool macroSymbols;     // "-m": symbols that macros and repeat blocks define too
    const char *usesPath;  // "-u PATH": the uses file too; none by default
    int firstObject;       // index in argv of the first object file path
};

// Fills opts from argv. Returns false when the usage text is to be shown
// instead (no arguments, or "-f" or "-u" without a path).
bool ParseCmdLine(int argc, char **argv, Options *opts);

void PrintUsage();
