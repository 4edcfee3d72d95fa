// Reading and checking one object file into the object tables.
#pragma once

// Reads the object file at path into nodes, symbols and sections, with their
// names in the string pool. Returns none on success, else a fixed message;
// error_ReadStr then holds the string reader's detail, if any.
const char *ReadObj(const char *path);
