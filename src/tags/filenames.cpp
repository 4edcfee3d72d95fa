/*
 * Gives each distinct file name an id, its position in names, while the bytes sit in texts and
 * byHash leads from a name to its id. A lookup comes first; on a miss the array, the text and the
 * index slot follow in that order.
 */
#include "tags/filenames.h"

#include <cstdlib>
#include <cstring>

#include "common/blocks.h"
#include "common/growarray.h"
#include "tags/ctag.h"
#include "tags/hashes.h"
#include "tags/hashindex.h"

namespace {

struct FileName {
    const char *text;
    size_t len;
};

FileName *names;  // by id
size_t numNames;
size_t namesCap;

// The texts, carved out of blocks of 64 KiB.
Blocks texts = {size_t{64} << 10, 0, 0, {}, {}};
HashIndex byHash;

}  // namespace

const char *InternFileName(const char *name, size_t len, uint32_t *id)
{
    uint64_t hash = HashBytes(name, len);
    auto same = [&](uint32_t known) { return names[known].len == len && memcmp(names[known].text, name, len) == 0; };
    if (!ReserveIndex(&byHash, 1))
        return kOutOfMemory;
    size_t slot = 0;
    if (FindInIndex(&byHash, hash, same, id, &slot))
        return nullptr;
    // The count moves on only once both the array and the text have room, so a failure uses up no
    // id.
    if (!GrowArray(&names, numNames, &namesCap, 64))
        return kOutOfMemory;
    auto *text = static_cast<char *>(CarveBytes(&texts, len));
    if (!text)
        return kOutOfMemory;
    memcpy(text, name, len);
    names[numNames] = {text, len};
    *id = static_cast<uint32_t>(numNames++);
    // The slot is still right, as byHash hasn't changed since the search.
    AddToIndex(&byHash, hash, *id, slot);
    return nullptr;
}

const char *FileNameText(uint32_t id, size_t *len)
{
    *len = names[id].len;
    return names[id].text;
}

size_t NumFileNames()
{
    return numNames;
}

void ClearFileNames()
{
    FreeBlocks(&texts);
    free(names);
    names = nullptr;
    numNames = namesCap = 0;
    FreeIndex(&byHash);
}
