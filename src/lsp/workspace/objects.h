// The object files below a workspace folder, as far as the engine reads
// them: the revision each was written in, and the files that its assembler
// read (its file nodes, INCLUDEd files of any extension among them), each
// object read again only when its time or size changes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class Disk;

struct ObjectFile {
    std::string path;  // normal
    int64_t mtime = -1, size = -1;
    int32_t revision = -1;           // -1: not an object of RGBDS ("RGB9")
    std::vector<std::string> files;  // each file node's name, once, as written
};

struct Objects {
    std::vector<ObjectFile> files;  // by path
};

// Lists the .o files below folder again, each read again when its time or
// size changed (one that cannot be read, or is not an object, keeps no
// files).
void RefreshObjects(Disk &disk, const std::string &folder, Objects *objects);
