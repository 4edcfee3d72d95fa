// What the requests share to find a name: the document of a request, the
// name at its position with its scope, the texts of the files an answer
// looks into, and the definitions, uses and written places of a name.
// Names renamed since the tags were written (renames.h) are looked up by
// the name the tags hold, and written places by the name the text holds.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "lsp/features/session.h"
#include "lsp/workspace/documents.h"
#include "lsp/workspace/folders.h"

// A position in a document, as a request names it: its line from 0, its
// character in the units the session agreed on.
struct TextPosition {
    std::string uri;
    uint32_t line = 0;
    uint32_t character = 0;
};

// A span of one line, in the session's characters.
struct LineSpan {
    uint32_t line = 0;
    uint32_t start = 0, end = 0;
};

void LoadSource(Request &rq, const std::string &uri, Source *s);

// The file at path (normal), read once in a request: the client's open
// document of it, else the file's text (empty when it cannot be read).
const Document &FileDocument(Request &rq, const std::string &path);

// The line and byte column of a request's position, its document loaded
// into *source; false when its line lies outside it (a character past the
// line's end stands for the end). Begins the request.
bool LineAtPosition(Request &rq, const TextPosition &pos, Source *source, std::string_view *line, size_t *column);


// The global label in force at line (from 0) of doc, as the assembler
// reads the text: the last Name: or Name:: above or on it, outside comments
// and macro bodies (Name: MACRO defines a macro); a line where the tags
// place a label (a macro call that defined it) opens its scope; ENDL puts
// back the scope that stood before its LOAD. Above the file's first global
// label, the one that the tags give all its local labels (FirstScope).
// "" for none, and inside a macro's body, whose scope is its caller's. As
// the text names it.
std::string ScopeOf(const Document &doc, size_t line, const std::vector<Folder *> &folders);

// The name at a request's position, with its line and byte range, and the
// folders whose files serve its document (refreshed once for the request).
struct NameAtPosition {
    Source source;
    std::string name;
    std::string scope;
    uint32_t line = 0;
    size_t start = 0, end = 0;
    std::vector<Folder *> folders;
};

// withUses: the request needs the uses files too.
bool FindName(Request &rq, const TextPosition &pos, NameAtPosition *at, bool withUses);

// The byte columns [start, end) of line (from 0) of doc, in the client's
// characters.
LineSpan SpanIn(const Request &rq, const Document &doc, uint32_t line, size_t start, size_t end);

// The span of the name at, in the client's characters.
LineSpan SpanOf(const Request &rq, const NameAtPosition &at);

// A definition (or use) of a name, in the folder whose file holds it.
struct Found {
    const Folder *folder;
    const TagIndex *index;
    const TagDef *def;
};

// Whether the text of the file at path may differ from what the folder's
// tags and uses files were made of: the client's open document is not the
// file on disk, or the file is newer than the tags file. There the text is
// trusted: a definition is found by its text near its tag's line, and the
// recorded uses are left out for the places the text writes.
bool TextMoved(Request &rq, const Folder &folder, const std::string &path);

// The line (from 0) of a definition or use: its tag's (a search pattern
// looked for), or in a file whose text moved, the nearest line that
// defines the name.
uint32_t LineOf(Request &rq, const Found &f);

// The name of a definition or use as the text now names it.
std::string CurrentNameOf(const Found &f);

std::vector<Found> Definitions(const NameAtPosition &at);

// The uses of the name at, and whether any folder has a uses file.
std::vector<Found> Uses(const NameAtPosition &at, bool *haveUses);

// The names that a reference at stands for in folder, its uses file's
// names among them, as the text now names them: those whose places Find
// References lists.
std::vector<std::string> ReferenceNames(const Folder &folder, const NameAtPosition &at);

// A place in a file: its path (normal) and a line from 0.
struct Place {
    std::string path;
    uint32_t line = 0;
};

// By file, then line (libc++ 14 has no <=> for strings to default to).
inline bool operator<(const Place &a, const Place &b)
{
    return a.path != b.path ? a.path < b.path : a.line < b.line;
}

inline bool operator==(const Place &a, const Place &b)
{
    return a.path == b.path && a.line == b.line;
}

Place PlaceOf(Request &rq, const Found &f);

// Every place where the name at is used: each of its recorded uses, and
// beside them each place in the sources where it is written whole in
// code. A line of one of its defs only withDeclarations, or where a use
// is recorded. Each line once, by file, then line.
std::set<Place> ReferencePlaces(Request &rq, const NameAtPosition &at, const std::vector<Found> &uses,
                                const std::vector<Found> &defs, bool withDeclarations);
