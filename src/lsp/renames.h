// The names renamed since a folder's tags file was written. The tags and
// uses files still hold the old names, and the text the new ones, until
// the next build: lookups go from the text's name to the tags' name and
// back. Forgotten when the tags file changes.
#pragma once

#include <string>
#include <unordered_map>

struct Renames {
    // Global names, old to new and new to old.
    std::unordered_map<std::string, std::string> globalsNew, globalsOld;
    // Local labels under their old scope: Scope.old to Scope.new, and back.
    std::unordered_map<std::string, std::string> localsNew, localsOld;
};

// The name in the text of a name in the tags (Scope.x through both its
// scope's and its own renames).
std::string CurrentName(const Renames &renames, const std::string &tagged);

// The name in the tags of a name in the text.
std::string TaggedName(const Renames &renames, const std::string &current);

// Notes that the name tagged (as the tags hold it) is now called current.
void NoteRename(Renames *renames, const std::string &tagged, const std::string &current);
