// Validity of names read from an object file.
#pragma once

#include <cstddef>

// 0 when text is a valid symbol name (non-empty, 0x21..0x7E only), else 1.
int CheckIdentifier(const char *text);
int CheckIdentifier(const char *text, size_t len);

// 0 when text is a valid file name (non-empty, 0x20..0x7E only), else 1.
int CheckFilename(const char *text);
int CheckFilename(const char *text, size_t len);
