#include "lsp/workspace/documents.h"

#include <algorithm>
#include <map>

#include "lsp/workspace/uri.h"

namespace {

std::map<std::string, Document> documents;
uint64_t lastVersion;

}  // namespace

void SetDocument(const std::string &uri, std::string text, int64_t clientVersion)
{
    Document &doc = documents[uri];
    const std::string path = PathFromUri(uri);
    doc.path = path.empty() ? "" : NormalPath(path);
    doc.text = std::move(text);
    doc.lineStarts = LineStarts(doc.text);
    doc.version = ++lastVersion;
    doc.clientVersion = clientVersion;
}

void CloseDocument(const std::string &uri)
{
    documents.erase(uri);
}

const Document *FindDocument(const std::string &uri)
{
    auto at = documents.find(uri);
    return at == documents.end() ? nullptr : &at->second;
}

const Document *FindDocumentAt(const std::string &path)
{
    for (const auto &[uri, doc] : documents)
        if (doc.path == path)
            return &doc;
    return nullptr;
}

void ClearDocuments()
{
    documents.clear();
}
