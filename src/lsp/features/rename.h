// Renaming a name across a folder's sources: its definition, the places
// that Find References finds, and for a global label the scope part of its
// local labels' written-out names, in code and in comments, never inside
// a string literal. All or nothing: a rename that could change what the
// assembler makes is refused, with the place that blocks it.
#pragma once

#include "lsp/workspace/folders.h"
#include "lsp/protocol/json.h"

// Whether the client takes a WorkspaceEdit's documentChanges (with the
// versions of open documents), as said at initialize.
extern bool editsWithVersions;

// The range and placeholder of the name at the position, null where there
// is none, or an error that says why it cannot be renamed.
Reply PrepareRename(const Json &params, LogFunction log);

// The WorkspaceEdit that renames the name at the position to newName, or
// an error that says why it cannot.
Reply Rename(const Json &params, LogFunction log);

// The error code of a refused rename.
constexpr int kRequestFailed = -32803;
