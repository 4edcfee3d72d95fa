// The names written in a source, as Find References reads them: every
// name written whole, in code (outside comments and string literals), a
// local .x under the scope of its line; and for a rename, in comments too.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "lsp/text/document.h"
#include "lsp/text/names.h"

// A name written whole in a document (line from 0, byte columns [start,
// end)).
struct NameSite {
    const std::string &name;  // a local .x as Scope.x
    uint32_t line;
    size_t start, end;
    bool inComment;  // else in code
    bool inBody;     // in a macro's body
};

// Calls found for each name written whole in code in doc (withComments,
// in its comments too): a global name and a written-out Scope.x as
// themselves, a local .x as Scope.x with its line's scope (firstScope
// above the file's first global label; none inside a macro's body, where
// it is left out). Whole: the characters on either side are no name
// characters, a dot among them. In a comment a name may end a sentence:
// its last dots are not its own. With a needle, only the lines that hold
// it are looked into (every line is still read for the scopes).
using NameFound = std::function<void(const NameSite &site)>;
void ForEachName(const Document &doc, const LabelLines &made, const std::string &firstScope, const NameFound &found,
                 bool withComments = false, std::string_view needle = {});

// The lines of each name that ForEachName finds, each line once, in order.
using NameLines = std::unordered_map<std::string, std::vector<uint32_t>>;
NameLines IndexNames(const Document &doc, const LabelLines &made, const std::string &firstScope);

// A line that defines a global label (from 0), and the label.
struct LabelLine {
    uint32_t line;
    std::string name;
};

// An INCLUDE line (from 0), and the file it reads as its string writes it.
struct IncludeLine {
    size_t line;
    std::string file;
};

// The INCLUDE lines of doc, in order (IncludedFile over its lines).
std::vector<IncludeLine> IncludesOf(const Document &doc);

// The lines of doc that define a global label, in order, as the assembler
// reads them: outside comments and macro bodies, a macro call that made one
// (in made) counting as its line.
std::vector<LabelLine> GlobalLabelLines(const Document &doc, const LabelLines &made);
