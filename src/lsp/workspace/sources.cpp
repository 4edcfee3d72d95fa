#include "lsp/workspace/sources.h"

#include <filesystem>
#include <unordered_set>

#include "common/ascii.h"
#include "common/readall.h"
#include "lsp/workspace/documents.h"
#include "lsp/workspace/folders.h"
#include "lsp/workspace/tagnames.h"
#include "lsp/workspace/uri.h"
#include "platform/platform.h"

namespace {

// The files too large to be sources that were logged, each once.
std::unordered_set<std::string> saidTooLarge;

bool IsSourceName(const std::string &name)
{
    const size_t dot = name.find_last_of('.');
    if (dot == std::string::npos)
        return false;
    const std::string ext = LowerAscii(name.substr(dot));
    return ext == ".asm" || ext == ".inc";
}

namespace fs = std::filesystem;

// Paths are UTF-8 here, whatever the system's own form.
std::string Utf8(const fs::path &path)
{
    const std::u8string s = path.u8string();
    return std::string(s.begin(), s.end());
}

// Every .asm and .inc file below root, hidden folders skipped; a folder
// that cannot be read is passed over.
void FindSources(const std::string &root, std::vector<std::string> *paths)
{
    std::error_code ec;
    fs::recursive_directory_iterator it(fs::path(std::u8string(root.begin(), root.end())),
                                        fs::directory_options::skip_permission_denied, ec);
    for (const fs::recursive_directory_iterator end; !ec && it != end; it.increment(ec)) {
        const std::string name = Utf8(it->path().filename());
        std::error_code typeError;
        if (it->is_directory(typeError)) {
            if (!name.empty() && name[0] == '.')
                it.disable_recursion_pending();
        } else if (IsSourceName(name) && it->is_regular_file(typeError)) {
            paths->push_back(NormalPath(Utf8(it->path())));
        }
    }
}

void ReadSource(Folder *folder, SourceFile *file, LogFunction log)
{
    const Document *open = FindDocumentAt(file->path);
    int64_t mtime = -1, size = -1;
    bool same;
    if (open) {
        same = file->read && file->docVersion == open->version;
    } else {
        FileStamp(file->path.c_str(), &mtime, &size);
        same = file->read && !file->docVersion && mtime == file->mtime && size == file->size;
    }
    if (!same) {
        file->read = true;
        file->docVersion = open ? open->version : 0;
        file->mtime = mtime;
        file->size = size;
        file->doc.path = file->path;
        file->doc.text.clear();
        // Missing or unreadable: nothing is written there.
        if (open)
            file->doc.text = open->text;
        else if (mtime >= 0 && !ReadSourceFile(file->path, &file->doc.text, log))
            file->doc.text.clear();
        file->doc.lineStarts = LineStarts(file->doc.text);
        file->indexed = false;
    }
    if (file->indexed)
        return;
    file->indexed = true;
    file->names = IndexNames(file->doc, MadeLabelsOf(file->doc, {folder}), FirstScope(*folder, file->path));
    file->locals.clear();
    for (const auto &[name, lines] : file->names) {
        if (const size_t dot = ScopeDot(name); dot != std::string::npos)
            file->locals[name.substr(dot)].push_back(&name);
    }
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

bool ReadSourceFile(const std::string &path, std::string *text, LogFunction log)
{
    int64_t mtime, size;
    if (path.empty() || !FileStamp(path.c_str(), &mtime, &size))
        return false;
    if (size > static_cast<int64_t>(kMaxSourceBytes)) {
        if (log && saidTooLarge.insert(path).second)
            log(2, path + " is larger than 64 MiB and is not read: its lines are not shown.");
        return false;
    }
    FILE *f = OpenForReading(path.c_str());
    if (!f)
        return false;
    ReadAll(f, text);
    fclose(f);
    return true;
}

LabelLines MadeLabelsOf(const Document &doc, const std::vector<Folder *> &folders)
{
    std::vector<const TagIndex *> indexes;
    for (const Folder *folder : folders)
        indexes.push_back(&folder->tags.index);
    LabelLines made = MadeLabels(indexes, doc);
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

// The list made again when the folder's tags or uses file changed.
void RefreshSourceList(Folder *folder)
{
    Sources &sources = folder->sources;
    const std::string stamp = std::to_string(folder->tags.mtime) + " " + std::to_string(folder->tags.size) + " " +
                              std::to_string(folder->uses.mtime) + " " + std::to_string(folder->uses.size);
    if (stamp == sources.stamp && !sources.files.empty())
        return;
    // The tags decide the scopes, so every file is read again.
    sources.stamp = stamp;
    sources.files.clear();
    std::vector<std::string> paths;
    for (const TagIndex *index : {&folder->tags.index, &folder->uses.index})
        paths.insert(paths.end(), index->files.begin(), index->files.end());
    FindSources(folder->path, &paths);
    std::unordered_set<std::string> seen;
    for (std::string &path : paths) {
        if (seen.insert(path).second) {
            sources.files.emplace_back();
            sources.files.back().path = std::move(path);
        }
    }
}

}  // namespace

void RefreshSources(Folder *folder, LogFunction log)
{
    RefreshSourceList(folder);
    // The scopes that the tags give (a file's first scope, the labels of
    // macro calls) are named as renames have made them.
    if (folder->sources.renames != folder->renames.generation) {
        folder->sources.renames = folder->renames.generation;
        for (SourceFile &file : folder->sources.files)
            file.indexed = false;
    }
    for (SourceFile &file : folder->sources.files)
        ReadSource(folder, &file, log);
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
