// A table of texts, each stored once and known by an id, so that a text met
// again and again (the file names of a run, the names it uses) costs one
// copy and lines can hold a number instead.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/blocks.h"
#include "tags/hashindex.h"

struct TextTable {
    struct Text {
        const char *text;
        size_t len;
    };
    Text *byId;
    size_t count;
    size_t cap;
    Blocks texts;  // carved out of blocks of 64 KiB
    HashIndex byHash;
};

// An empty table, to start a global one from.
constexpr TextTable kEmptyTextTable = {nullptr, 0, 0, {size_t{64} << 10, 0, 0, {}, {}}, {}};

// The id of the text of len bytes, storing it first if it is new. Ids count
// up from 0 in the order texts were first stored. Returns none, or
// kOutOfMemory.
const char *InternText(TextTable *table, const char *text, size_t len, uint32_t *id);

// Stores a copy of the text of len bytes under a new id, without looking
// for an equal one (the table's index is not used): for texts that are
// put in order later rather than looked up. Returns none, or kOutOfMemory.
const char *AppendText(TextTable *table, const char *text, size_t len, uint32_t *id);

// The stored text (not zero-terminated) and its length. Eight bytes may be
// read from any place in the text: there is room after every one.
inline const char *TextOf(const TextTable *table, uint32_t id, size_t *len)
{
    *len = table->byId[id].len;
    return table->byId[id].text;
}

// Forgets every text and gives the memory back; ids become invalid.
void ClearTextTable(TextTable *table);
