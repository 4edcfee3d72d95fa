// The source files of a workspace folder that Find References searches:
// every file that its tags or uses file names, every .asm and .inc file
// below it (hidden folders skipped), and every file that the objects below
// it or the INCLUDEs of these files name, whatever its extension (a .pal
// of macro calls), each with the names written in
// it (textrefs.h), read again when it changes: an open document in the
// client's text, any other file as it is on disk.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "lsp/text/textrefs.h"

struct Folder;
struct Workspace;

// A source larger than this is never read: no project's is, and a file
// that large is no source.
constexpr int64_t kMaxSourceBytes = int64_t{64} << 20;
using LogFunction = std::function<void(int type, const std::string &message)>;

struct SourceFile {
    std::string path;  // normal
    int64_t mtime = -1, size = -1;
    uint64_t docVersion = 0;  // of the open document that was read, or 0
    bool read = false;        // doc holds the text of that time, size or version
    bool unread = false;      // it is there but could not be read, or is too large: doc is empty
    bool indexed = false;     // names and locals are doc's
    Document doc;             // its text ("" when it cannot be read) and lines
    NameLines names;
    // The Scope.x names among them by their local part .x, for a local
    // label looked up under every scope.
    std::unordered_map<std::string, std::vector<const std::string *>> locals;
    // Its global labels' lines (GlobalLabelLines), for the call hierarchy:
    // read when first asked for, again once the file is indexed again.
    bool labelsRead = false;
    std::vector<LabelLine> labels;
    std::vector<IncludeLine> includes;  // its INCLUDEs (IncludesOf)
};

struct Sources {
    std::string stamp;  // of the tags and uses files the list was made from
    bool walkAgain = false;  // files may have come or gone below the folder
    uint64_t renames = 0;  // the generation of the folder's renames the files were read with
    std::vector<SourceFile> files;
    std::unordered_map<std::string, size_t> byPath;  // in files
};

// The text of the regular file at path; false when it is not one (a
// device or a FIFO named by a client would never end), cannot be read
// (*text then empty: part of a file is not the file), or is larger than
// 64 MiB, which is logged once.
bool ReadSourceFile(Workspace &ws, const std::string &path, std::string *text, LogFunction log);

// Brings the folder's sources up to date: the list again when its tags or
// uses file changed (every file then read again) or WalkSourcesAgain asked
// (the files kept, new ones added), every open document below the folder
// among them, and each file whose text changed, read and indexed.
void RefreshSources(Workspace &ws, Folder *folder, LogFunction log);

// The files below the folder are listed again on the next refresh: the
// client saw files come or go, or a rename must see every file.
void WalkSourcesAgain(Folder *folder);

// A place where a name is written: a file of the folder's sources, and a
// line from 0.
struct SourcePlace {
    const std::string *path;
    uint32_t line;
};

// Adds the places of names in the folder's sources (refreshed) to *places.
void AddSourcePlaces(const Folder &folder, const std::vector<std::string> &names, std::vector<SourcePlace> *places);

// The folder's source at path (normal), as RefreshSources left it; none
// when the folder's sources do not hold it.
SourceFile *FindSource(Folder &folder, const std::string &path);

// The lines of a source's global labels (GlobalLabelLines, with the labels
// that the folder's tags place on its macro calls).
const std::vector<LabelLine> &SourceLabelLines(Folder &folder, SourceFile &file);

// The scope of the local labels above a file's first global label: the
// one that the folder's tags give all the file's local labels (as the
// text now names it), or "".
std::string FirstScope(const Folder &folder, const std::string &path);

// The labels that the folders' tags place on doc's macro call lines, as
// the text now names them (includes: doc's INCLUDEs, when known).
LabelLines MadeLabelsOf(const Document &doc, const std::vector<Folder *> &folders,
                        const std::vector<IncludeLine> *includes = nullptr);
