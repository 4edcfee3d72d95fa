// Renaming a name across a folder's sources: its definition, the places
// that Find References finds, and for a global label the scope part of its
// local labels' written-out names, in code and in comments, never inside
// a string literal. All or nothing: a rename that could change what the
// assembler makes is refused, with the place that blocks it.
#pragma once

#include "lsp/workspace/folders.h"
#include "lsp/features/session.h"
#include "lsp/protocol/json.h"


// The range and placeholder of the name at the position, null where there
// is none, or an error that says why it cannot be renamed.
Reply PrepareRename(Request &rq, const Json &params);

// The WorkspaceEdit that renames the name at the position to newName, or
// an error that says why it cannot.
Reply Rename(Request &rq, const Json &params);

// The error code of a refused rename.
constexpr int kRequestFailed = -32803;
