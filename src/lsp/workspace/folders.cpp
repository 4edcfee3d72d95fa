/*
 * Keeps the workspace folders and the files watched for each: tags, uses and symbol files. A
 * file's time and size are compared with those of the last read, and it is loaded again when they
 * differ; the last message logged is kept beside them, so that a lasting state is not logged at
 * each request. SetFileSettings and SetFolders only place the files, while FoldersFor picks the
 * folders that serve a document and reads their files through RefreshFolder. Symbol files are
 * refreshed apart, by RefreshSymFiles.
 */
#include "lsp/workspace/folders.h"

#include <algorithm>
#include <utility>

#include "lsp/workspace/uri.h"
#include "lsp/workspace/workspace.h"

namespace {

// With the folder /p and the tags setting build/tags, the files are /p/build/tags and, by default,
// /p/build/uses. A uses setting is joined to the folder, not to where the tags file is.
void PlaceFiles(const Workspace &ws, Folder *folder)
{
    folder->tags.path = NormalPath(JoinPath(folder->path, ws.tagsSetting.empty() ? "tags" : ws.tagsSetting));
    folder->uses.path = ws.usesSetting.empty() ? NormalPath(JoinPath(FolderOf(folder->tags.path), "uses"))
                                               : NormalPath(JoinPath(folder->path, ws.usesSetting));
}

// The file is taken as not read; what was logged of it is kept, so that a
// missing file is reported once.
void DropIndex(WatchedFile *file)
{
    file->present = false;
    file->mtime = file->size = -1;
    file->index = TagIndex{};
}

// For a file whose path has changed: what was said goes too, so that the next Refresh logs what it
// finds there.
void ForgetFile(WatchedFile *file)
{
    DropIndex(file);
    file->said.clear();
}

// Only the last message is kept, so a file that goes missing, comes back and goes missing again is
// logged each time.
void Say(WatchedFile *file, int type, const std::string &message, LogFunction log)
{
    if (file->said == message)
        return;
    file->said = message;
    log(type, message);
}

// forSearch: the tables for completion and symbol search are made too
// (the uses file is only looked up by name).
void Refresh(Disk &disk, WatchedFile *file, const char *what, bool forSearch, LogFunction log)
{
    int64_t mtime, size;
    if (!disk.Stamp(file->path, &mtime, &size)) {
        DropIndex(file);
        Say(file, 2, std::string("No ") + what + " file at " + file->path + ": the answers that need it are empty.",
            log);
        return;
    }
    // A file that could not be loaded has present false, so it is tried again at each call even
    // with the same stamp; Say keeps its error from being repeated.
    if (file->present && mtime == file->mtime && size == file->size)
        return;
    // The stamp is from before the load: a file written to in between shows another stamp next
    // time and is read again.
    file->mtime = mtime;
    file->size = size;
    file->present = LoadTagIndex(disk, file->path, &file->index, forSearch);
    if (file->present)
        Say(file, 3, "Read " + std::to_string(file->index.defs.size()) + " lines of " + file->path + ".", log);
    else
        Say(file, 1, std::string("Cannot read the ") + what + " file " + file->path + ".", log);
}

}  // namespace

// Only stores the setting; the next RefreshSymFiles acts on it. An empty list with given set means
// no symbol files at all, not the default *.sym.
void SetSymFilesSetting(Workspace &ws, const std::vector<std::string> &symFiles, bool given)
{
    ws.symFilesSetting = symFiles;
    ws.symFilesGiven = given;
}

void RefreshSymFiles(Workspace &ws, Folder *folder, LogFunction log)
{
    std::vector<std::string> paths;
    if (ws.symFilesGiven) {
        for (const std::string &f : ws.symFilesSetting)
            paths.push_back(NormalPath(JoinPath(folder->path, f)));
    } else {
        paths = ws.disk.FilesIn(folder->path, {".sym"});
    }
    // A file named twice in the setting must be left once: its old entry is moved out below, and a
    // second copy would not find it. The order also keeps syms by path.
    std::sort(paths.begin(), paths.end());
    paths.erase(std::unique(paths.begin(), paths.end()), paths.end());
    std::vector<WatchedSym> kept;
    kept.reserve(paths.size());
    for (const std::string &path : paths) {
        // The old entry is moved over whole, so an unchanged file keeps its table, its stamp and
        // what was said of it. Entries whose path is no longer listed go when syms is replaced at
        // the end.
        auto old = std::find_if(folder->syms.begin(), folder->syms.end(),
                                [&](const WatchedSym &s) { return s.path == path; });
        WatchedSym sym;
        if (old != folder->syms.end())
            sym = std::move(*old);
        sym.path = path;
        // With no slash in path, npos + 1 is 0 and the name is all of path.
        sym.name = path.substr(path.find_last_of('/') + 1);
        int64_t mtime, size;
        if (!ws.disk.Stamp(path, &mtime, &size)) {
            sym.present = false;
            // No stamp equals -1 here, so the file is read when it comes back. Only a file named
            // in the setting is logged as missing.
            sym.mtime = sym.size = -1;
            sym.table = SymTable{};
            if (ws.symFilesGiven && sym.said != "missing") {
                sym.said = "missing";
                log(2, "No symbol file at " + path + ": hovers show no addresses from it.");
            }
            kept.push_back(std::move(sym));
            continue;
        }
        // present is not asked here, unlike in Refresh: a file that was skipped keeps its stamp
        // and is not read again until it changes.
        if (mtime != sym.mtime || size != sym.size) {
            sym.mtime = mtime;
            sym.size = size;
            std::string text;
            sym.present = ws.disk.Read(path, &text) && IsSymFile(text);
            std::string message;
            if (sym.present) {
                ParseSymFile(text, &sym.table);
                message = "Read " + std::to_string(sym.table.labels.size()) + " labels of " + path + ".";
            } else {
                sym.table = SymTable{};
                message = "Skipped " + path + ": it is not a symbol file that rgblink wrote.";
            }
            if (sym.said != message) {
                sym.said = message;
                log(sym.present ? 3 : 2, message);
            }
        }
        kept.push_back(std::move(sym));
    }
    folder->syms = std::move(kept);
}

void SetFileSettings(Workspace &ws, const std::string &tagsFile, const std::string &usesFile)
{
    ws.tagsSetting = tagsFile;
    ws.usesSetting = usesFile;
    for (Folder &folder : ws.folders) {
        // Both old paths are needed: a new tags setting also moves a uses file that is placed by
        // default.
        std::string tags = folder.tags.path, uses = folder.uses.path;
        PlaceFiles(ws, &folder);
        // A file looked for elsewhere is read afresh.
        if (folder.tags.path != tags)
            ForgetFile(&folder.tags);
        if (folder.uses.path != uses)
            ForgetFile(&folder.uses);
    }
}

// If /p/link leads to /q, an unsaved /p/link/new.asm becomes /q/new.asm. Only one folder up is
// tried: when that is not there either, path comes back as it is.
std::string PathIdentity(Disk &disk, const std::string &path)
{
    std::string real = disk.RealPath(path);
    if (!real.empty())
        return NormalPath(real);
    // Not there (a document not saved yet): its folder's, and its name.
    const std::string folder = FolderOf(path);
    if (folder == path || folder == ".")
        return path;
    real = disk.RealPath(folder);
    return real.empty() ? path : JoinPath(NormalPath(real), path.substr(path.find_last_of('/') + 1));
}

std::string FolderIdentity(Disk &disk, const std::string &uri)
{
    const std::string path = PathFromUri(uri);
    return path.empty() ? "" : PathIdentity(disk, NormalPath(path));
}

// The folders are made anew, so their indexes, symbol tables and renames are dropped even for a
// URI that stays, and Folder pointers from before no longer hold. Of two spellings of one folder
// the first is kept.
void SetFolders(Workspace &ws, const std::vector<std::string> &uris)
{
    std::vector<Folder> &folders = ws.folders;
    folders.clear();
    for (const std::string &uri : uris) {
        std::string path = PathFromUri(uri);
        if (path.empty())
            continue;
        Folder folder;
        folder.uri = uri;
        folder.path = NormalPath(path);
        folder.identity = PathIdentity(ws.disk, folder.path);
        // One folder however it is spelled: a trailing /, escapes in
        // either case, a link to it.
        bool known = false;
        for (const Folder &f : folders)
            known = known || f.identity == folder.identity;
        if (known)
            continue;
        PlaceFiles(ws, &folder);
        folders.push_back(std::move(folder));
    }
}

void RefreshFolder(Workspace &ws, Folder *folder, LogFunction log, bool withUses)
{
    // Taken before Refresh so that a change can be seen after it. A tags file that goes missing
    // counts as one, since its stamp turns to -1.
    const int64_t mtime = folder->tags.mtime, size = folder->tags.size;
    Refresh(ws.disk, &folder->tags, "tags", true, log);
    // A new tags file holds the new names.
    if (folder->tags.mtime != mtime || folder->tags.size != size)
        folder->renames = Renames{};
    if (withUses)
        Refresh(ws.disk, &folder->uses, "uses", false, log);
}

// The character after the prefix must begin a new part: /p/game holds /p/game/a.asm, but not
// /p/game2/a.asm, nor itself. A folder that ends in a slash, as the root does, has that slash in
// the prefix already.
bool FolderHolds(const std::string &folder, const std::string &path)
{
    return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
           (path[folder.size()] == '/' || folder.back() == '/');
}

std::string PathInFolder(const std::string &folder, const std::string &path)
{
    return FolderHolds(folder, path) ? path.substr(folder.size() + (folder.back() == '/' ? 0 : 1)) : path;
}

// The pointers lead into ws.folders and hold until SetFolders replaces it.
std::vector<Folder *> FoldersFor(Workspace &ws, const std::string &path, LogFunction log, bool withUses)
{
    // A document is in a folder by its path as spelled, or by where the
    // links of both lead: the folders that hold it, the innermost first.
    std::string identity;
    std::vector<std::pair<size_t, Folder *>> holding;
    for (Folder &folder : ws.folders) {
        size_t length = 0;
        if (FolderHolds(folder.path, path)) {
            length = folder.path.size();
        } else {
            // Following links asks the disk, so it is done only when a folder does not hold the
            // path as spelled, and once for all folders.
            if (identity.empty() && !path.empty())
                identity = PathIdentity(ws.disk, path);
            if (FolderHolds(folder.identity, identity))
                length = folder.identity.size();
        }
        if (length > 0)
            holding.push_back({length, &folder});
    }
    // A longer path lies deeper: for /p/engine/a.asm, /p/engine (9) comes before /p (2). Equal
    // lengths keep the order of ws.folders.
    std::stable_sort(holding.begin(), holding.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
    // The innermost that has a tags file serves it (a project open beside
    // its engine/ folder, which has none); else the innermost; else every
    // folder.
    std::vector<Folder *> found;
    // Stops at the first folder with a tags file, so the ones further out are not refreshed.
    for (const auto &[length, folder] : holding) {
        RefreshFolder(ws, folder, log, withUses);
        if (folder->tags.present) {
            found.push_back(folder);
            return found;
        }
    }
    if (!holding.empty()) {
        found.push_back(holding[0].second);
        return found;
    }
    for (Folder &folder : ws.folders)
        found.push_back(&folder);
    for (Folder *folder : found)
        RefreshFolder(ws, folder, log, withUses);
    return found;
}
