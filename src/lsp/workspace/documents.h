// The documents that the client has open, with the text it sent (full
// sync): scopes and the names under the cursor come from there, not from
// the disk.
#pragma once

#include <cstdint>
#include <string>

#include "lsp/text/document.h"
#include "lsp/workspace/workspace.h"

// Sets the text of the document at uri (opened or changed), with the
// client's version number.
void SetDocument(Workspace &ws, const std::string &uri, std::string text, int64_t clientVersion = 0);
void CloseDocument(Workspace &ws, const std::string &uri);
// The open document at uri, or none.
const Document *FindDocument(const Workspace &ws, const std::string &uri);
// The open document of the file at path (normal), or none: the client may
// spell a file's URI otherwise than the server does.
const Document *FindDocumentAt(const Workspace &ws, const std::string &path);
