/*
 * Stores each distinct line once. Adding a line hashes it and looks it up in lineIndex; only on a
 * miss is a new entry taken, filled, placed in its bucket's order and indexed. Symbol fields and
 * whole lines meet in AddEntry, and a line that parses into fields is hashed just as a symbol's
 * would be. The index can be freed early, since the entries are enough to rebuild it.
 */
#include "tags/ctagset.h"

#include <cstring>

#include "tags/filenames.h"
#include "tags/hashes.h"
#include "tags/hashindex.h"
#include "tags/sortctags.h"

namespace {

HashIndex lineIndex;

uint64_t HashFields(const char *name, size_t nameLen, uint32_t fileId, int32_t lineNo, char kind)
{
    uint64_t h = HashBytes(name, nameLen);
    h = (h ^ (uint64_t{fileId} << 32 | static_cast<uint32_t>(lineNo))) * 0x9E3779B97F4A7C15ull;
    return MixHash(h ^ static_cast<unsigned char>(kind));
}

// Has to give the hash the entry was added under, or a rebuilt index would miss its duplicates.
uint64_t EntryHash(const Ctag *tag)
{
    if (tag->kind)
        return HashFields(CtagText(tag), tag->nameLen, tag->fileId, tag->lineNo, tag->kind);
    return HashBytes(CtagText(tag), tag->lineLen);
}

// Room in the index for one more line. After CloseCtagIndex the index is
// built again from the entries.
bool ReserveOne()
{
    if (lineIndex.slots || NumCtags() == 0)
        return ReserveIndex(&lineIndex, 1);
    if (!ReserveIndex(&lineIndex, NumCtags() + 1))
        return false;
    for (uint32_t id = FirstCtagId(); id != kNoCtag; id = NextCtagId(id)) {
        uint64_t hash = EntryHash(CtagById(id));
        uint32_t found;
        size_t slot = 0;
        // The entries are distinct already, so every match is refused and the search only yields a
        // free slot.
        FindInIndex(&lineIndex, hash, [](uint32_t) { return false; }, &found, &slot);
        AddToIndex(&lineIndex, hash, id, slot);
    }
    return true;
}

// Adds the entry unless the index finds an equal one: same(tag) tells an
// entry with the same hash apart, and fill(tag) writes a new entry's own
// fields, given room for textLen bytes after its header.
template <typename Same, typename Fill>
const char *AddEntry(uint64_t hash, unsigned bucket, size_t textLen, Same same, Fill fill)
{
    // Room is made before the search, since growing would move the slots and leave the found slot
    // pointing at the wrong place.
    if (!ReserveOne())
        return kOutOfMemory;
    uint32_t id;
    size_t slot = 0;
    if (FindInIndex(&lineIndex, hash, [&](uint32_t known) { return same(CtagById(known)); }, &id, &slot))
        return nullptr;
    Ctag *tag = NewCtagEntry(textLen, &id);
    if (!tag)
        return kOutOfMemory;
    fill(tag);
    tag->bucket = static_cast<uint8_t>(bucket);
    // Reads the entry's name and bucket, so both have to be set by now.
    NoteCtagOrder(tag, id);
    AddToIndex(&lineIndex, hash, id, slot);
    return nullptr;
}

uint64_t HashOfFields(const CtagFields &f)
{
    return HashFields(f.name, static_cast<size_t>(f.nameLen), f.fileId, f.lineNo, f.kind);
}

const char *AddFields(const CtagFields &f, uint64_t hash)
{
    auto nameLen = static_cast<size_t>(f.nameLen);
    return AddEntry(
        hash, f.bucket, nameLen,
        [&](const Ctag *tag) {
            return tag->kind == f.kind && tag->fileId == f.fileId && tag->lineNo == f.lineNo &&
                   tag->nameLen == nameLen && memcmp(CtagText(tag), f.name, nameLen) == 0;
        },
        [&](Ctag *tag) {
            tag->nameLen = static_cast<uint16_t>(nameLen);
            tag->kind = f.kind;
            tag->fileId = f.fileId;
            tag->lineNo = f.lineNo;
            memcpy(CtagText(tag), f.name, nameLen);
        });
}

}  // namespace

const char *AddCtagFields(const CtagFields *batch, int count)
{
    // The array's size is the limit on count: at most kCtagBatch lines a call.
    uint64_t hashes[kCtagBatch];
    for (int k = 0; k < count; ++k)
        hashes[k] = HashOfFields(batch[k]);
    if (lineIndex.slots) {
        for (int k = 0; k < count; ++k)
            PrefetchIndex(&lineIndex, hashes[k]);
        // By now the first slots have arrived: fetch the entries that the
        // lines may duplicate.
        for (int k = 0; k < count; ++k) {
            uint32_t id;
            if (HomeHolds(&lineIndex, hashes[k], &id))
                Prefetch(CtagById(id));
        }
    }
    for (int k = 0; k < count; ++k)
        if (const char *err = AddFields(batch[k], hashes[k]))
            return err;
    return nullptr;
}

const char *AddCtag(const char *line, int32_t lineLen, int32_t nameLen)
{
    // The text's DJB2 ends at its first zero byte.
    unsigned bucket = HashDJB2(line, strlen(line));
    CtagFields fields;
    const char *file;
    size_t fileLen;
    auto len = static_cast<size_t>(lineLen);
    if (ParseCtagFields(line, len, static_cast<size_t>(nameLen), &fields, &file, &fileLen)) {
        if (const char *err = InternFileName(file, fileLen, &fields.fileId))
            return err;
        fields.bucket = bucket;
        return AddFields(fields, HashOfFields(fields));
    }
    return AddEntry(
        HashBytes(line, len), bucket, len,
        [&](const Ctag *tag) { return !tag->kind && tag->lineLen == len && memcmp(CtagText(tag), line, len) == 0; },
        [&](Ctag *tag) {
            tag->nameLen = static_cast<uint16_t>(nameLen);
            tag->kind = 0;
            tag->lineLen = static_cast<uint32_t>(len);
            tag->lineNo = 0;
            memcpy(CtagText(tag), line, len);
        });
}

void ReserveCtags(size_t more)
{
    // With entries but no slots, reserving here would make an empty index that ReserveOne takes
    // for a complete one, and duplicates of the older lines would be added.
    if (lineIndex.slots || NumCtags() == 0)
        ReserveIndex(&lineIndex, more);
}

void CloseCtagIndex()
{
    FreeIndex(&lineIndex);
}

// The bucket order holds ids of entries, and entries hold ids of file names, so all are emptied
// together; an old id left behind would lead to a released entry.
void ClearCtags()
{
    CloseCtagIndex();
    ClearCtagEntries();
    ClearCtagOrder();
    ClearFileNames();
}
