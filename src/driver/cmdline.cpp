/*
 * Turns argv into Options, whose paths point into argv or at a literal instead of being copied,
 * and prints the usage text.
 */
#include "driver/cmdline.h"

#include <cstdio>
#include <cstring>

bool ParseCmdLine(int argc, char **argv, Options *opts)
{
    opts->tagsPath = "tags";
    opts->append = false;
    opts->laterRevisions = false;
    opts->macroSymbols = false;
    opts->usesPath = nullptr;
    if (argc < 2)
        return false;
    int i = 1;
    // Options last while arguments begin with "-"; unknown ones are ignored.
    for (; i < argc && argv[i][0] == '-'; ++i) {
        if (strcmp(argv[i], "-f") == 0 || strcmp(argv[i], "-u") == 0) {
            if (i + 1 >= argc)
                return false;
            // The option's letter picks the field. The next argument is taken as the path even
            // when it begins with "-", and a repeated option overrides the earlier one.
            const char **path = argv[i][1] == 'f' ? &opts->tagsPath : &opts->usesPath;
            *path = argv[++i];
        } else if (strcmp(argv[i], "-a") == 0) {
            opts->append = true;
        } else if (strcmp(argv[i], "-r") == 0) {
            opts->laterRevisions = true;
        } else if (strcmp(argv[i], "-m") == 0) {
            opts->macroSymbols = true;
        }
    }
    // For "-a -f out x.o" this is 4, the index of x.o; with options alone it equals argc, so loops
    // over the objects do nothing.
    opts->firstObject = i;
    return true;
}

void PrintUsage()
{
    fputs("Valtrop's ctags for RGBDS\n"
          "Usage:\n"
          "quillmark [options] [object files]\n"
          "\n"
          "Options:\n"
          "-f <file>             Specify an output file (default \"tags\")\n"
          "-a                    tags generated from the specified files should be appended\n"
          "                      to those already present in the tag file\n"
          "\n",
          stdout);
}
