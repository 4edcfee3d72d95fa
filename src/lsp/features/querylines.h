// quillmark/query: a question answered as lines of text, for the clients
// that show places as text (Vim's quickfix list, Emacs's xref, grep): the
// same request whether a client keeps a session open or asks once from
// the command line (quillmark-lsp --query).
#pragma once

#include "lsp/workspace/folders.h"
#include "lsp/features/session.h"
#include "lsp/protocol/json.h"

// params: kind ("definition", "references", "name" or "names"), and but
// for names a textDocument and position as a definition request has them;
// name (optional) asks about that name itself, under no scope; relativeTo
// (optional) a folder below which files are named relative to it.
//
// The result is a list of lines. A place is FILE:LINE:COLUMN:TEXT (LINE
// and the byte COLUMN from 1, the column of the name on that line or 1;
// TEXT the line, as the client's open document or the file holds it).
// name gives the name at the position as written, then as the engine reads
// it (a local .x as Scope.x), then the names of the tags it stands for;
// names every name of the tags once, in byte order.
Reply QueryLines(Request &rq, const Json &params);
