// The requests that answer from the tags and uses files, each with a typed
// answer; a position outside the document gives an empty one.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "lsp/features/lookup.h"
#include "lsp/features/results.h"
#include "lsp/features/session.h"

std::vector<Place> Definition(Request &rq, const TextPosition &pos);
// The places of Find References; a definition's own line only
// withDeclarations, or where a use is recorded.
std::vector<Place> References(Request &rq, const TextPosition &pos, bool withDeclarations);
std::optional<HoverResult> Hover(Request &rq, const TextPosition &pos);
std::vector<Highlight> DocumentHighlights(Request &rq, const TextPosition &pos);
std::vector<WorkspaceSymbol> WorkspaceSymbols(Request &rq, const std::string &query);
std::vector<DocumentSymbol> DocumentSymbols(Request &rq, const std::string &uri);
Completions Completion(Request &rq, const TextPosition &pos);
// quillmark/names: the name at the position as it is written and as the
// engine reads it (a local .x as Scope.x under its line's scope), and the
// names of the tags it stands for, as the tags file holds them, for a
// client that jumps through the tags file itself; none where there is no
// name.
std::optional<TagNamesResult> TagNames(Request &rq, const TextPosition &pos);
// quillmark/allNames: every name of the folders' tags files once, in byte
// order, as the text now names it (for a client's completion).
std::vector<std::string> AllTagNames(Request &rq);

// At most this many results of Go to Symbol in Workspace, of completion,
// definitions shown in a hover, and comment lines shown above its source.
constexpr size_t kMaxWorkspaceSymbols = 500;
constexpr size_t kMaxCompletions = 200;
constexpr size_t kMaxHoverDefinitions = 5;
constexpr size_t kMaxHoverComments = 20;
