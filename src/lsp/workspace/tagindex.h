// A tags file (or a uses file, which has its form) read into tables for
// the server's lookups: by name, by the local part of a Scope.local name,
// by file, and the names in order for completion and symbol search.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "lsp/text/document.h"
#include "lsp/workspace/disk.h"

struct TagDef {
    uint32_t name;    // in TagIndex::names
    uint32_t file;    // in TagIndex::files
    int32_t line;     // from 0; -1 when the address is a pattern
    uint32_t pattern; // in TagIndex::patterns, when line is 0
    char kind;        // 'f', 'v', 'd', 'r', or 0 for none
    bool backward;    // a ?pattern?: its last match, as Vim takes it
};

struct TagIndex {
    std::vector<TagDef> defs;                          // in file order
    std::vector<std::string> names;                    // by id, in first-seen order
    std::vector<std::vector<uint32_t>> defsOfName;     // by name id, in file order
    std::unordered_map<std::string, uint32_t> nameIds;
    std::unordered_map<std::string, std::vector<uint32_t>> locals;  // ".local" to the names Scope.local
    std::vector<std::string> files;                    // absolute and normal paths, by id
    std::vector<std::string> fileNames;                // as the file writes them, by id
    std::vector<std::string> fileUris;                 // the files' URIs, by id
    std::unordered_map<std::string, uint32_t> fileIds;     // by normal path
    std::unordered_map<std::string, uint32_t> fileNameIds; // by the name as written
    std::vector<std::vector<uint32_t>> defsOfFile;     // by file id
    std::vector<std::string> patterns;
    std::vector<uint32_t> sorted;                      // name ids in byte order of the names
    std::vector<std::string> lower;                    // the names in lower case, by id
};

// Reads the tags file at path into *index, its file names taken relative
// to its folder. Lines of any length are read; lines that are not tag
// lines, and a last line without its line end, are passed over. With
// forSearch, the tables for completion and symbol search (sorted, lower)
// are made too. False when the file cannot be read (*index is then empty).
bool LoadTagIndex(Disk &disk, const std::string &path, TagIndex *index, bool forSearch = true);

// The ids of the names that begin with prefix, in byte order (the index
// made forSearch).
std::span<const uint32_t> NamesStartingWith(const TagIndex &index, const std::string &prefix);

// The definitions of a name (none for a name the index does not hold).
const std::vector<uint32_t> *DefsOfName(const TagIndex &index, const std::string &name);

// The line (from 0) that a definition points at: its own, or the line of
// doc that its pattern matches, the first for /pattern/ and the last for
// ?pattern? (the first line when none does).
uint32_t DefLine(const TagIndex &index, const TagDef &def, const Document &doc);
