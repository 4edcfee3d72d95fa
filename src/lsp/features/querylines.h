// quillmark/query: a question answered as lines of text, for the clients
// that show places as text (Vim's quickfix list, Emacs's xref, grep): the
// same request whether a client keeps a session open or asks once from
// the command line (quillmark-lsp --query).
#pragma once

#include <string>
#include <variant>
#include <vector>

#include "lsp/features/lookup.h"
#include "lsp/features/results.h"
#include "lsp/features/session.h"

// kind: "definition", "references", "callers", "callees", "name", "names"
// (which asks about no position) or "address" (which asks about address);
// pos the position of the others; name, when not "", asks about that name
// itself, under no scope; relativeTo, when not "", a folder below which
// files are named relative to it.
//
// The answer is a list of lines, or a refusal for another kind. A place is
// FILE:LINE:COLUMN:TEXT (LINE and the byte COLUMN from 1, the column of the
// name on that line or 1; TEXT the line, as the client's open document or
// the file holds it). name gives the name at the position as written, then
// as the engine reads it (a local .x as Scope.x), then the names of the
// tags it stands for; names every name of the tags once, in byte order.
// callers gives each place that references the label, TEXT being its
// caller's name, ": " and the line; callees each label that its body
// references, at its definition; address the label at or before the
// address, TEXT being the label, its distance and the address asked for.
std::variant<std::vector<std::string>, Refusal> QueryLines(Request &rq, const std::string &kind,
                                                           const TextPosition &pos, const std::string &name,
                                                           const std::string &relativeTo,
                                                           const std::string &address = "");
