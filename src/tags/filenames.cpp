#include "tags/filenames.h"

#include <cstdlib>
#include <cstring>

#include "tags/ctagset.h"

namespace {

struct FileName {
    const char *text;
    size_t len;
    uint64_t hash;
};

FileName *names;  // by id
size_t numNames;
size_t namesCap;

// Texts are copied into chunks that never move.
struct TextChunk {
    TextChunk *next;
    size_t used;
    size_t size;
    char bytes[1];
};
TextChunk *chunks;
constexpr size_t kChunkBytes = size_t{64} << 10;

// Open addressing over id + 1 (0 = empty), at most half full.
uint32_t *slots;
size_t slotMask;  // capacity - 1, or 0 before the first name

uint64_t HashName(const char *name, size_t len)
{
    return HashCtagLine(name, static_cast<int32_t>(len));
}

bool GrowSlots()
{
    size_t cap = slotMask ? 2 * (slotMask + 1) : 256;
    auto *grown = static_cast<uint32_t *>(calloc(cap, sizeof(uint32_t)));
    if (!grown)
        return false;
    for (size_t i = 0; i < numNames; ++i) {
        size_t at = names[i].hash & (cap - 1);
        while (grown[at])
            at = (at + 1) & (cap - 1);
        grown[at] = static_cast<uint32_t>(i + 1);
    }
    free(slots);
    slots = grown;
    slotMask = cap - 1;
    return true;
}

const char *CopyText(const char *name, size_t len)
{
    if (!chunks || chunks->size - chunks->used < len) {
        size_t size = len > kChunkBytes ? len : kChunkBytes;
        // Eight bytes to spare after the last text.
        auto *chunk = static_cast<TextChunk *>(malloc(offsetof(TextChunk, bytes) + size + 8));
        if (!chunk)
            return nullptr;
        chunk->next = chunks;
        chunk->used = 0;
        chunk->size = size;
        chunks = chunk;
    }
    char *text = chunks->bytes + chunks->used;
    memcpy(text, name, len);
    chunks->used += len;
    return text;
}

}  // namespace

const char *InternFileName(const char *name, size_t len, uint32_t *id)
{
    uint64_t hash = HashName(name, len);
    if (slotMask) {
        for (size_t at = hash & slotMask; slots[at]; at = (at + 1) & slotMask) {
            const FileName &known = names[slots[at] - 1];
            if (known.hash == hash && known.len == len && memcmp(known.text, name, len) == 0) {
                *id = slots[at] - 1;
                return nullptr;
            }
        }
    }
    if (2 * (numNames + 1) > slotMask + 1 && !GrowSlots())
        return kOutOfMemory;
    if (numNames == namesCap) {
        size_t cap = namesCap ? 2 * namesCap : 64;
        auto *grown = static_cast<FileName *>(realloc(names, cap * sizeof(FileName)));
        if (!grown)
            return kOutOfMemory;
        names = grown;
        namesCap = cap;
    }
    const char *text = CopyText(name, len);
    if (!text)
        return kOutOfMemory;
    names[numNames] = {text, len, hash};
    size_t at = hash & slotMask;
    while (slots[at])
        at = (at + 1) & slotMask;
    slots[at] = static_cast<uint32_t>(numNames + 1);
    *id = static_cast<uint32_t>(numNames++);
    return nullptr;
}

const char *FileNameText(uint32_t id, size_t *len)
{
    *len = names[id].len;
    return names[id].text;
}

void ClearFileNames()
{
    while (chunks) {
        TextChunk *next = chunks->next;
        free(chunks);
        chunks = next;
    }
    free(names);
    names = nullptr;
    numNames = namesCap = 0;
    free(slots);
    slots = nullptr;
    slotMask = 0;
}
