// What a tags file tells about the names of a text: the global labels that
// macro calls made on its lines, and the names of tags that a name written
// in it stands for.
#pragma once

#include <string>
#include <vector>

#include "lsp/text/document.h"
#include "lsp/text/names.h"
#include "lsp/text/textrefs.h"
#include "lsp/workspace/tagindex.h"

// The global labels (kind f or v, no dot) that the indexes place on macro
// call lines of doc: lines whose first word is a name they hold; and on an
// INCLUDE line (of includes, doc's), the last global label of the file it
// reads, which is in force after it.
LabelLines MadeLabels(const std::vector<const TagIndex *> &indexes, const Document &doc,
                      const std::vector<IncludeLine> &includes);

// The names of tags (and with uses, of the uses file) that a reference to
// name under scope stands for. For definitions (no uses): name itself when
// tags has it; a local .name is Scope.name when tags has it, else every
// other Scope.name. For uses: a name stands for itself, and the uses file
// knows names too.
std::vector<std::string> ResolveName(const TagIndex &tags, const TagIndex *uses, const std::string &name,
                                     const std::string &scope);
