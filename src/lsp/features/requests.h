// The requests that answer from the tags and uses files. Each takes the
// request's params and gives its result; a position outside the document
// gives an empty result.
#pragma once

#include "lsp/workspace/folders.h"
#include "lsp/features/lookup.h"
#include "lsp/features/session.h"
#include "lsp/protocol/json.h"

Reply Definition(Request &rq, const Json &params);
Reply References(Request &rq, const Json &params);
Reply Hover(Request &rq, const Json &params);
Reply DocumentHighlights(Request &rq, const Json &params);
Reply WorkspaceSymbols(Request &rq, const Json &params);
Reply DocumentSymbols(Request &rq, const Json &params);
Reply Completion(Request &rq, const Json &params);
// quillmark/names: {written, name, tags}: the name at the position as it is
// written and as the engine reads it (a local .x as Scope.x under its
// line's scope), and the names of
// the tags it stands for, as the tags file holds them, for a client that
// jumps through the tags file itself; null where there is no name.
Reply TagNames(Request &rq, const Json &params);
// quillmark/allNames: every name of the folders' tags files once, in byte
// order, as the text now names it (for a client's completion).
Reply AllTagNames(Request &rq, const Json &params);

// At most this many results of Go to Symbol in Workspace, of completion,
// definitions shown in a hover, and comment lines shown above its source.
constexpr size_t kMaxWorkspaceSymbols = 500;
constexpr size_t kMaxCompletions = 200;
constexpr size_t kMaxHoverDefinitions = 5;
constexpr size_t kMaxHoverComments = 20;
