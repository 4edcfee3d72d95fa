// Whether a name can take the place of another in RGBDS source: the
// characters of a global or a local name, and the words the assembler
// reserves.
#pragma once

#include <string>

// A global name: a letter or _ first, then letters, digits, _, #, $, @.
bool IsGlobalName(const std::string &name);

// A keyword, directive, function, instruction, register or condition of
// the assembler in any case, or one of its built-in symbols, in any
// release from 0.6 on.
bool IsReservedName(const std::string &name);

// Why newName cannot replace a name written as scope.local (scope "" for
// a global name), or "" when it can. A local name is .x or scope.x, its
// x a global name's characters.
std::string NewNameFault(const std::string &newName, const std::string &scope);
