/*
 * Gives equal texts one id by way of a hash index over an array of stored copies; appending
 * directly bypasses the index, so equal texts can then get separate ids.
 */
#include "tags/texttable.h"

#include <cstdlib>
#include <cstring>

#include "common/outofmemory.h"
#include "tags/hashes.h"

const char *InternText(TextTable *table, const char *text, size_t len, uint32_t *id)
{
    uint64_t hash = HashBytes(text, len);
    auto same = [&](uint32_t known) {
        return table->byId[known].len == len && memcmp(table->byId[known].text, text, len) == 0;
    };
    // Room is made before the search, since the slot it finds is used again when the new id is
    // added.
    if (!ReserveIndex(&table->byHash, 1))
        return kOutOfMemory;
    size_t slot = 0;
    if (FindInIndex(&table->byHash, hash, same, id, &slot))
        return nullptr;
    if (const char *err = AppendText(table, text, len, id))
        return err;
    AddToIndex(&table->byHash, hash, *id, slot);
    return nullptr;
}

const char *AppendText(TextTable *table, const char *text, size_t len, uint32_t *id)
{
    if (table->count == table->cap) {
        // Doubles from 64, so the 65th text grows the array to 128; if realloc fails, the old
        // array and its ids stay valid.
        size_t cap = table->cap ? 2 * table->cap : 64;
        auto *grown = static_cast<TextTable::Text *>(realloc(table->byId, cap * sizeof(TextTable::Text)));
        if (!grown)
            return kOutOfMemory;
        table->byId = grown;
        table->cap = cap;
    }
    auto *copy = static_cast<char *>(CarveBytes(&table->texts, len));
    if (!copy)
        return kOutOfMemory;
    memcpy(copy, text, len);
    table->byId[table->count] = {copy, len};
    *id = static_cast<uint32_t>(table->count++);
    return nullptr;
}

void ClearTextTable(TextTable *table)
{
    FreeBlocks(&table->texts);
    free(table->byId);
    table->byId = nullptr;
    // With both at 0, the next append allocates afresh and ids restart from 0.
    table->count = table->cap = 0;
    FreeIndex(&table->byHash);
}
