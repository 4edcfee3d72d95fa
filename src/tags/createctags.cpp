#include "tags/createctags.h"

#include <cstdio>
#include <cstring>

#include "object/objtables.h"
#include "object/stringpool.h"
#include "tags/ctagset.h"

namespace {

const char *KindLetter(const Symbol &sym)
{
    if (sym.sectionId == -1)
        return "d";
    uint8_t type = sections[sym.sectionId].type;
    return type == kSectRomx || type == kSectRom0 ? "f" : "v";
}

}  // namespace

const char *CreateCtags()
{
    // Name and file name of at most kMaxStrLen each, a line number, the
    // separators and the kind letter.
    char line[2 * kMaxStrLen + 32];
    for (int32_t i = 0; i < numSymbols; ++i) {
        const Symbol &sym = symbols[i];
        if (sym.type == kSymImport)
            continue;
        const FileNode &node = nodes[sym.nodeId];
        if (node.type != kNodeFile)
            continue;
        int len = snprintf(line, sizeof line, "%s\t%s\t%d;\"\t%s", sym.name, node.name, sym.lineNo, KindLetter(sym));
        if (const char *err = AddCtag(line, len, static_cast<int32_t>(strlen(sym.name))))
            return err;
    }
    return nullptr;
}
