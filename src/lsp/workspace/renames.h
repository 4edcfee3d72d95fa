// The names renamed since a folder's tags file was written. The tags and
// uses files still hold the old names, and the text the new ones, until
// the next build: lookups go from the text's name to the tags' name and
// back. A rename counts once the text shows it, for a client may not apply
// the edit it was sent; all are forgotten when the tags file changes.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>

struct RenameNote {
    std::string current;  // the name the text was given
    std::string before;   // the name the text had
    std::string path;     // where the definition is, normal
    uint32_t line;        // from 0
    bool applied = false; // its line writes current (and not before)
};

struct Renames {
    std::map<std::string, RenameNote> notes;  // by the name the tags hold
    // Of the applied notes: global names, old to new and new to old.
    std::unordered_map<std::string, std::string> globalsNew, globalsOld;
    // Local labels under their old scope: Scope.old to Scope.new, and back.
    std::unordered_map<std::string, std::string> localsNew, localsOld;
    uint64_t generation = 0;  // counts the changes of the maps
};

// The name in the text of a name in the tags (Scope.x through both its
// scope's and its own renames).
std::string CurrentName(const Renames &renames, const std::string &tagged);

// The name in the tags of a name in the text.
std::string TaggedName(const Renames &renames, const std::string &current);

// Notes that the name tagged (as the tags hold it), defined at line of
// path, is now called current.
void NoteRename(Renames *renames, const std::string &tagged, const std::string &current, const std::string &path,
                uint32_t line);

// Whether each rename is applied (its definition's line writes the new
// name and not the one before), from the text of that line, which lineOf
// gives; a definition that lines above it moved is found again near
// where it was (NearestLine).

using LineOfFile = std::function<std::string_view(const std::string &path, uint32_t line)>;
void ConfirmRenames(Renames *renames, const LineOfFile &lineOf);
