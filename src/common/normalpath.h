// Path normalisation on the text alone, for the language server: two
// spellings of one path compare equal.
#pragma once

#include <string>

// path with "." and empty parts dropped and ".." taking away the part
// before it (kept at the start of a relative path), as a lookup that meets
// no link goes. With backslashes (Windows), '\' separates parts too and is
// written '/', and a drive letter is put in upper case, so that two names
// of one file compare equal.
std::string NormalisePath(const std::string &path, bool backslashes);

// Whether path has a Windows drive ("C:") at byte at.
bool HasDrive(const std::string &path, size_t at = 0);
