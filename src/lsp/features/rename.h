// Renaming a name across a folder's sources: its definition, the places
// that Find References finds, and for a global label the scope part of its
// local labels' written-out names, in code and in comments, never inside
// a string literal. All or nothing: a rename that could change what the
// assembler makes is refused, with the place that blocks it.
#pragma once

#include <string>
#include <variant>

#include "lsp/features/lookup.h"
#include "lsp/features/results.h"
#include "lsp/features/session.h"

// The span and placeholder of the name at the position, nothing where
// there is none, or the refusal that says why it cannot be renamed.
std::variant<std::monostate, PrepareRenameResult, Refusal> PrepareRename(Request &rq, const TextPosition &pos);

// The edits that rename the name at the position to newName, or the
// refusal that says why they cannot.
std::variant<RenameEdit, Refusal> Rename(Request &rq, const TextPosition &pos, const std::string &newName);
