#include "lsp/workspace/sources.h"

#include <unordered_set>

#include "lsp/workspace/documents.h"
#include "lsp/workspace/folders.h"
#include "lsp/workspace/tagnames.h"
#include "lsp/workspace/uri.h"
#include "lsp/workspace/workspace.h"

namespace {

// Brings a source up to date: true when it was indexed again.
bool ReadSource(Workspace &ws, Folder *folder, SourceFile *file, LogFunction log)
{
    const Document *open = FindDocumentAt(ws, file->path);
    int64_t mtime = -1, size = -1;
    bool same;
    if (open) {
        same = file->read && file->docVersion == open->version;
    } else {
        ws.disk.Stamp(file->path, &mtime, &size);
        same = file->read && !file->docVersion && mtime == file->mtime && size == file->size;
    }
    if (!same) {
        file->read = true;
        file->docVersion = open ? open->version : 0;
        file->mtime = mtime;
        file->size = size;
        file->doc.path = file->path;
        file->doc.text.clear();
        // Missing or unreadable: nothing is written there, and a rename
        // that cannot see what an unreadable file holds is refused.
        file->unread = false;
        if (open)
            file->doc.text = open->text;
        else if (mtime >= 0 && !ReadSourceFile(ws, file->path, &file->doc.text, log))
            file->unread = true;
        file->doc.lineStarts = LineStarts(file->doc.text);
        file->indexed = false;
    }
    if (file->indexed)
        return false;
    file->indexed = true;
    file->labelsRead = false;
    file->includes = IncludesOf(file->doc);
    file->names =
        IndexNames(file->doc, MadeLabelsOf(file->doc, {folder}, &file->includes), FirstScope(*folder, file->path));
    file->locals.clear();
    for (const auto &[name, lines] : file->names) {
        if (const size_t dot = ScopeDot(name); dot != std::string::npos)
            file->locals[name.substr(dot)].push_back(&name);
    }
    return true;
}

// The local part .x that every one of names has (Scope.x), or "".
std::string SharedLocalPart(const std::vector<std::string> &names)
{
    std::string part;
    for (const std::string &name : names) {
        const size_t dot = ScopeDot(name);
        if (dot == std::string::npos || (!part.empty() && name.compare(dot, std::string::npos, part) != 0))
            return "";
        part = name.substr(dot);
    }
    return part;
}

}  // namespace

bool ReadSourceFile(Workspace &ws, const std::string &path, std::string *text, LogFunction log)
{
    int64_t mtime, size;
    if (path.empty() || !ws.disk.Stamp(path, &mtime, &size))
        return false;
    if (size > static_cast<int64_t>(kMaxSourceBytes)) {
        if (log && ws.saidTooLarge.insert(path).second)
            log(2, path + " is larger than 64 MiB and is not read: its lines are not shown.");
        return false;
    }
    if (ws.disk.Read(path, text))
        return true;
    text->clear();
    return false;
}

LabelLines MadeLabelsOf(const Document &doc, const std::vector<Folder *> &folders,
                        const std::vector<IncludeLine> *includes)
{
    std::vector<const TagIndex *> indexes;
    for (const Folder *folder : folders)
        indexes.push_back(&folder->tags.index);
    LabelLines made = MadeLabels(indexes, doc, includes ? *includes : IncludesOf(doc));
    for (auto &[line, label] : made)
        for (const Folder *folder : folders)
            label = CurrentName(folder->renames, label);
    return made;
}

std::string FirstScope(const Folder &folder, const std::string &path)
{
    const TagIndex &tags = folder.tags.index;
    auto file = tags.fileIds.find(path);
    if (file == tags.fileIds.end())
        return "";
    std::string scope;
    for (uint32_t d : tags.defsOfFile[file->second]) {
        const std::string &name = tags.names[tags.defs[d].name];
        const size_t dot = ScopeDot(name);
        if (dot == std::string::npos)
            continue;
        if (!scope.empty() && name.compare(0, dot, scope) != 0)
            return "";
        scope = name.substr(0, dot);
    }
    return CurrentName(folder.renames, scope);
}

namespace {

// A file as the build names it: from where it ran, the tags file's
// folder, as the tags file names files.
std::string BuildPath(const Folder &folder, const std::string &name)
{
    return NormalPath(JoinPath(FolderOf(NormalPath(folder.tags.path)), name));
}

void AddSource(Sources *sources, const std::string &path)
{
    if (sources->byPath.emplace(path, sources->files.size()).second) {
        sources->files.emplace_back();
        sources->files.back().path = path;
    }
}

// The list made again when the folder's tags or uses file changed, or
// files may have come; and the open documents below the folder, which
// always count, even before they are saved.
void RefreshSourceList(Workspace &ws, Folder *folder)
{
    Sources &sources = folder->sources;
    const std::string stamp = std::to_string(folder->tags.mtime) + " " + std::to_string(folder->tags.size) + " " +
                              std::to_string(folder->uses.mtime) + " " + std::to_string(folder->uses.size);
    const bool retagged = stamp != sources.stamp || sources.files.empty();
    // The tags decide the scopes, so every file is read again when they
    // change; a file listed again keeps what was read of it, and one gone
    // reads as empty.
    if (retagged) {
        sources.files.clear();
        sources.byPath.clear();
    }
    if (retagged || sources.walkAgain) {
        sources.walkAgain = false;
        sources.stamp = stamp;
        for (const TagIndex *index : {&folder->tags.index, &folder->uses.index})
            for (const std::string &path : index->files)
                AddSource(&sources, path);
        for (const std::string &path : ws.disk.FilesBelow(folder->path, {".asm", ".inc"}))
            AddSource(&sources, path);
        // The files that the objects name, whatever their extension: one
        // found through an include path (-I) too.
        RefreshObjects(ws.disk, folder->path, &folder->objects);
        for (const ObjectFile &object : folder->objects.files)
            for (const std::string &name : object.files)
                AddSource(&sources, BuildPath(*folder, name));
    }
    for (const auto &[uri, doc] : ws.documents)
        if (!doc.path.empty() && FolderHolds(folder->path, doc.path))
            AddSource(&sources, doc.path);
}

}  // namespace

void RefreshSources(Workspace &ws, Folder *folder, LogFunction log)
{
    RefreshSourceList(ws, folder);
    // The scopes that the tags give (a file's first scope, the labels of
    // macro calls) are named as renames have made them.
    if (folder->sources.renames != folder->renames.generation) {
        folder->sources.renames = folder->renames.generation;
        for (SourceFile &file : folder->sources.files)
            file.indexed = false;
    }
    // Each file that an INCLUDE reads counts, whatever its extension, though
    // neither the tags, the uses nor the objects name it (a .pal of macro
    // calls defines and records nothing); the list grows as it is read.
    for (size_t i = 0; i < folder->sources.files.size(); ++i) {
        if (!ReadSource(ws, folder, &folder->sources.files[i], log))
            continue;
        // A copy: adding to the list moves its files.
        const std::vector<IncludeLine> includes = folder->sources.files[i].includes;
        for (const IncludeLine &include : includes)
            AddSource(&folder->sources, BuildPath(*folder, include.file));
    }
}

void WalkSourcesAgain(Folder *folder)
{
    folder->sources.walkAgain = true;
}

SourceFile *FindSource(Folder &folder, const std::string &path)
{
    auto at = folder.sources.byPath.find(path);
    return at == folder.sources.byPath.end() ? nullptr : &folder.sources.files[at->second];
}

const std::vector<LabelLine> &SourceLabelLines(Folder &folder, SourceFile &file)
{
    if (!file.labelsRead) {
        file.labels = GlobalLabelLines(file.doc, MadeLabelsOf(file.doc, {&folder}, &file.includes));
        file.labelsRead = true;
    }
    return file.labels;
}

void AddSourcePlaces(const Folder &folder, const std::vector<std::string> &names, std::vector<SourcePlace> *places)
{
    auto add = [places](const SourceFile &file, const std::vector<uint32_t> &lines) {
        for (uint32_t line : lines)
            places->push_back({&file.path, line});
    };
    // Many names (every Other.loop): each file's own Scope.loop names are
    // looked up, rather than each name in every file.
    constexpr size_t kLookups = 16;
    const std::string local = names.size() > kLookups ? SharedLocalPart(names) : "";
    if (!local.empty()) {
        const std::unordered_set<std::string> wanted(names.begin(), names.end());
        for (const SourceFile &file : folder.sources.files) {
            auto at = file.locals.find(local);
            if (at == file.locals.end())
                continue;
            for (const std::string *name : at->second)
                if (wanted.count(*name))
                    add(file, file.names.at(*name));
        }
        return;
    }
    for (const SourceFile &file : folder.sources.files) {
        for (const std::string &name : names) {
            auto at = file.names.find(name);
            if (at != file.names.end())
                add(file, at->second);
        }
    }
}
