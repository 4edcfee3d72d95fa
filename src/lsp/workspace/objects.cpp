/*
 * Lists the object files below a folder and reads from each its revision and the names of its file
 * nodes. RefreshObjects carries over the entries whose time and size are unchanged and calls
 * ReadObject for the others.
 */
#include "lsp/workspace/objects.h"

#include <algorithm>

#include "common/bytes.h"
#include "lsp/workspace/disk.h"
#include "object/objtables.h"
#include "object/readobj.h"

namespace {

void ReadObject(Disk &disk, ObjectFile *object)
{
    // Cleared first, so that a failed read leaves nothing of the earlier one.
    object->revision = -1;
    object->files.clear();
    std::string bytes;
    // Eight bytes hold the mark and, from offset 4, the revision.
    if (!disk.Read(object->path, &bytes) || bytes.size() < 8 || bytes.compare(0, 4, "RGB9") != 0)
        return;
    const auto *data = reinterpret_cast<const unsigned char *>(bytes.data());
    object->revision = DecodeLong(data + 4);
    // The file nodes only: the names of a revision this does not read, or
    // of a damaged object, are not known.
    if (ReadObjNodes(data, bytes.size()))
        return;
    // nodes and numNodes are shared globals, so the names are copied out before another object is
    // read.
    for (int32_t i = 0; i < numNodes; ++i)
        if (nodes[i].type == kNodeFile)
            object->files.emplace_back(nodes[i].name);
    std::sort(object->files.begin(), object->files.end());
    object->files.erase(std::unique(object->files.begin(), object->files.end()), object->files.end());
}

}  // namespace

void RefreshObjects(Disk &disk, const std::string &folder, Objects *objects)
{
    std::vector<std::string> paths = disk.FilesBelow(folder, {".o"});
    std::sort(paths.begin(), paths.end());
    std::vector<ObjectFile> kept;
    kept.reserve(paths.size());
    auto old = objects->files.begin();
    for (const std::string &path : paths) {
        // Both lists are sorted by path, so one pass forward pairs them: with old a, c and new a,
        // b, c, the step for b stops at c, which is then still there for c.
        while (old != objects->files.end() && old->path < path)
            ++old;
        ObjectFile object;
        if (old != objects->files.end() && old->path == path)
            object = std::move(*old);
        object.path = path;
        int64_t mtime = -1, size = -1;
        // Gone since it was listed: left out.
        if (!disk.Stamp(path, &mtime, &size))
            continue;
        if (mtime != object.mtime || size != object.size) {
            object.mtime = mtime;
            object.size = size;
            ReadObject(disk, &object);
        }
        kept.push_back(std::move(object));
    }
    objects->files = std::move(kept);
}
