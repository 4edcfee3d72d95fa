// What the folders' symbol files say of labels: a definition's bank and
// address (or a constant's value), for the hover, and the label at an
// address asked for, for Go to Symbol in Workspace.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "lsp/features/lookup.h"
#include "lsp/features/results.h"

// Markdown lines that give the definition's address in each symbol file
// of its folder (the region, and the ROM offset for ROM), once where the
// files agree; or a constant's value. "" when no file holds it.
std::string AddressText(Request &rq, const Found &def);

// When query is an address (3a:4123, $3A:$4123, a ROM offset 0x1037c2 or
// $1037c2), the label at or before it in its bank and region in each
// symbol file, each label once, as Label+$dist followed by the query; none
// for any other query, and where no label is.
std::vector<WorkspaceSymbol> AddressSymbols(Request &rq, const std::string &query);
