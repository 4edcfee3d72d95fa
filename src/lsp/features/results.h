// What the features answer, as types of their own, which the protocol
// writes as JSON (protocol/lsp.*). Lines count from 0; a column is in the
// characters the session agreed on (UTF-16 units, or bytes).
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "lsp/features/lookup.h"

// What a tag's kind letter stands for: "label in ROM", "variable",
// "constant", or "tag".
const char *KindText(char kind);

// A refusal: the request fails with this message for the user.
struct Refusal {
    std::string message;
};

struct Highlight {
    LineSpan span;
    bool write;  // the definition; else a read
};

struct HoverResult {
    std::string markdown;
    LineSpan span;  // the name hovered
};

struct WorkspaceSymbol {
    std::string name;
    char kind;  // the tag's kind letter
    Place place;
};

struct DocumentSymbol {
    std::string name;
    char kind;      // the tag's kind letter
    LineSpan span;  // its whole line
    // Where its range ends: its line's end, or its last child's.
    uint32_t endLine, endCharacter;
    std::vector<DocumentSymbol> children;
};

struct CompletionItem {
    std::string label;
    char kind;  // the tag's kind letter
    std::string detail;
    LineSpan replaced;  // what typing the label replaces
};

struct Completions {
    bool incomplete = false;
    std::vector<CompletionItem> items;
};

// The name at a position as written, as the engine reads it, and the names
// of the tags it stands for.
struct TagNamesResult {
    std::string written, name;
    std::vector<std::string> tags;
};

struct PrepareRenameResult {
    LineSpan span;
    std::string placeholder;
};

struct TextEdit {
    LineSpan span;
    std::string newText;
    bool inComment = false;  // the assembler never reads it
};

struct FileEdits {
    std::string path;
    std::optional<int64_t> version;  // the open document's, where edits carry versions
    std::vector<TextEdit> edits;
};

struct RenameEdit {
    bool withVersions;  // documentChanges, else changes
    bool annotated;     // the edits in comments are to be confirmed
    std::vector<FileEdits> files;
};

// A build's diagnostic at a place of a file: its range, the line's text
// from its first non-blank character to its end; and the places around
// it (the INCLUDE, the macro call or the REPT), each with what it is.
struct DiagnosticNote {
    std::string path;
    LineSpan span;
    std::string message;
};

struct Diagnostic {
    LineSpan span;
    bool error = true;  // else a warning
    std::string message, code, source;
    std::vector<DiagnosticNote> related;
};

// What a build said: the diagnostics of each file, by path, and the
// messages that name no file (placement, sizes, rgbfix), each shown as it
// is, an error or a warning.
struct BuildReport {
    std::map<std::string, std::vector<Diagnostic>> files;
    std::vector<std::pair<bool, std::string>> shown;
};
