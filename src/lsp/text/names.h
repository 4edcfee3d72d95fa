// RGBDS names in source text, and the names a reference stands for, with
// the rules of the other editors' plugins: names are whole (Copy#2,
// Read@HL, Main.loop), and a local .name is Scope.name, Scope being the
// global label in force on its line (see ReadScopeLine).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// Whether c may stand in an RGBDS name.
bool IsNameChar(char c);

// The whole name at byte column of line (the name the column is in, or
// the one that ends just before it), as [*start, *end); false for none.
bool NameAt(std::string_view line, size_t column, size_t *start, size_t *end);

// The first run of name characters in text at or after from, as [*start,
// *end); false when there is none. Reads a text name by name:
//   for (size_t at = 0, start, end; NextName(text, at, &start, &end); at = end)
bool NextName(std::string_view text, size_t from, size_t *start, size_t *end);

// A local reference: a dot and a name without another dot.
bool IsLocalReference(const std::string &name);

// The dot of a Scope.x name, or npos for a global name (and a lone .x).
size_t ScopeDot(const std::string &name);

// The global label that line defines, or "".
std::string GlobalLabelOf(std::string_view line);

// The first word of a line's code after its label, if any: a keyword,
// a macro's name, or "" for none.
std::string WordOf(std::string_view code);

// The same in upper case: directives are spelt in any case.
std::string KeywordOf(std::string_view code);

// The global labels that tags files place in one file, by line (from 0).
using LabelLines = std::unordered_map<size_t, std::string>;

// What a line leaves open for the next one: a block comment, or a """
// string (raw, or an EQUS body).
struct CodeState {
    bool inComment = false;
    bool inLong = false, longRaw = false, longCode = false;
};

// The code of a line as the assembler reads it, its comments blanked (from
// ; to the end, and block comments) and the data of its string literals
// blanked, their quotes kept: "...", """...""" across lines, raw #"..." (no
// escapes), and a character literal's character ('"'). Code in a string
// stays: the symbol of an interpolation {d:NAME} in a string that is not
// raw, and the whole body of an EQUS string. With comments, the text of its
// comments there, everything else blanked. *state carries what goes on to
// the next line.
std::string CodeOf(std::string_view line, CodeState *state, std::string *comments = nullptr);
// The same for a line read by itself, where *inComment says whether a
// block comment goes on.
std::string CodeOf(std::string_view line, bool *inComment, std::string *comments = nullptr);
// The code of a line read by itself, no comment going on into it.
std::string CodeOf(std::string_view line);

// The file that an INCLUDE line reads, as its string writes it (escapes
// and interpolations left as they are), or "" for any other line; *state
// as CodeOf carries it.
std::string IncludedFile(std::string_view line, CodeState *state);

// Reads a text one line after another, as the assembler does, for the
// scope in force on each (see ScopeOf in lookup.h).
struct ScopeReader {
    std::string scope, beforeLoad;
    std::vector<std::string> pushed;     // by PUSHS, for POPS
    std::vector<std::string> fragments;  // by a fragment literal's [[, for its ]]
    CodeState code;
    bool inMacro = false, inLoad = false;
    bool inBody = false;  // the line last read is in a macro's body
    // The text has set the scope itself: a global label, or a SECTION (a
    // file INCLUDEd under a label has that label's scope until then).
    bool scoped = false;
};

// Reads line (from 0; text without its line end), its code put in *code
// (and its comments in *comments, see CodeOf), and returns the scope in
// force on it: "" for none, and inside a macro's body. PUSHS saves the
// scope and POPS puts it back, as a fragment literal's [[ and ]] do; a
// SECTION or ENDSECTION leaves none.
const std::string &ReadScopeLine(ScopeReader *reader, std::string_view text, size_t line, const LabelLines &made,
                                 std::string *code, std::string *comments = nullptr);
