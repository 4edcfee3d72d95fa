/*
 * Keeps the open documents in the workspace by URI, each with its normal path and line starts,
 * which are made again with each new text so that they fit it.
 */
#include "lsp/workspace/documents.h"

#include <algorithm>
#include <map>

#include "lsp/workspace/uri.h"

void SetDocument(Workspace &ws, const std::string &uri, std::string text, int64_t clientVersion)
{
    Document &doc = ws.documents[uri];
    const std::string path = PathFromUri(uri);
    doc.path = path.empty() ? "" : NormalPath(path);
    doc.text = std::move(text);
    doc.lineStarts = LineStarts(doc.text);
    // One counter serves all documents, so a document closed and opened again gets a new number.
    doc.version = ++ws.lastVersion;
    doc.clientVersion = clientVersion;
}

void CloseDocument(Workspace &ws, const std::string &uri)
{
    ws.documents.erase(uri);
}

const Document *FindDocument(const Workspace &ws, const std::string &uri)
{
    auto at = ws.documents.find(uri);
    return at == ws.documents.end() ? nullptr : &at->second;
}

const Document *FindDocumentAt(const Workspace &ws, const std::string &path)
{
    for (const auto &[uri, doc] : ws.documents)
        if (doc.path == path)
            return &doc;
    return nullptr;
}

