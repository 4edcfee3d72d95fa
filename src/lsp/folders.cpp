/*
 * Keeps the list of workspace folders and the indexes of their tags and uses files, rereading a
 * file when its time or size changes. The settings and the list are shared by the whole program:
 * SetFileSettings applies to folders already present and to those that SetFolders adds later.
 * FoldersFor chooses the folders that answer for a path and refreshes them before returning.
 */
#include "lsp/folders.h"

#include "lsp/uri.h"
#include "platform/platform.h"

// FoldersFor returns pointers into this vector, so they must not be kept across a call of
// SetFolders.
std::vector<Folder> folders;

namespace {

std::string tagsSetting, usesSetting;

void PlaceFiles(Folder *folder)
{
    // The tags path is set first because the default uses file lies beside it: build/tags in /p
    // gives /p/build/uses.
    folder->tags.path = NormalPath(JoinPath(folder->path, tagsSetting.empty() ? "tags" : tagsSetting));
    folder->uses.path = usesSetting.empty() ? NormalPath(JoinPath(FolderOf(folder->tags.path), "uses"))
                                            : NormalPath(JoinPath(folder->path, usesSetting));
}

// The file is taken as not read; what was logged of it is kept, so that a
// missing file is reported once.
void DropIndex(WatchedFile *file)
{
    file->present = false;
    file->mtime = file->size = -1;
    file->index = TagIndex{};
}

void ForgetFile(WatchedFile *file)
{
    // Clearing said as well lets a message about the new location be logged even if its text is
    // the same.
    DropIndex(file);
    file->said.clear();
}

void Say(WatchedFile *file, int type, const std::string &message, LogFunction log)
{
    if (file->said == message)
        return;
    file->said = message;
    log(type, message);
}

// forSearch: the tables for completion and symbol search are made too
// (the uses file is only looked up by name).
void Refresh(WatchedFile *file, const char *what, bool forSearch, LogFunction log)
{
    int64_t mtime, size;
    if (!FileStamp(file->path.c_str(), &mtime, &size)) {
        DropIndex(file);
        Say(file, 2, std::string("No ") + what + " file at " + file->path + ": the answers that need it are empty.",
            log);
        return;
    }
    // A file that failed to load is tried again at each refresh, even with an unchanged stamp.
    if (file->present && mtime == file->mtime && size == file->size)
        return;
    file->mtime = mtime;
    file->size = size;
    file->present = LoadTagIndex(file->path, &file->index, forSearch);
    if (file->present)
        Say(file, 3, "Read " + std::to_string(file->index.defs.size()) + " lines of " + file->path + ".", log);
    else
        Say(file, 1, std::string("Cannot read the ") + what + " file " + file->path + ".", log);
}

}  // namespace

void SetFileSettings(const std::string &tagsFile, const std::string &usesFile)
{
    tagsSetting = tagsFile;
    usesSetting = usesFile;
    for (Folder &folder : folders) {
        // The old paths are compared with the new ones so that unchanged files keep their loaded
        // index.
        std::string tags = folder.tags.path, uses = folder.uses.path;
        PlaceFiles(&folder);
        // A file looked for elsewhere is read afresh.
        if (folder.tags.path != tags)
            ForgetFile(&folder.tags);
        if (folder.uses.path != uses)
            ForgetFile(&folder.uses);
    }
}

void SetFolders(const std::vector<std::string> &uris)
{
    folders.clear();
    for (const std::string &uri : uris) {
        std::string path = PathFromUri(uri);
        if (path.empty())
            continue;
        Folder folder;
        folder.uri = uri;
        folder.path = NormalPath(path);
        PlaceFiles(&folder);
        folders.push_back(std::move(folder));
    }
}

void RefreshFolder(Folder *folder, LogFunction log, bool withUses)
{
    Refresh(&folder->tags, "tags", true, log);
    if (withUses)
        Refresh(&folder->uses, "uses", false, log);
}

std::vector<Folder *> FoldersFor(const std::string &path, LogFunction log, bool withUses)
{
    Folder *inner = nullptr;
    for (Folder &folder : folders) {
        const std::string &p = folder.path;
        // The separator test keeps /p/game from claiming /p/game2/a.asm; a folder path that itself
        // ends in a slash, such as the root, needs none.
        bool holds = path.size() > p.size() && path.compare(0, p.size(), p) == 0 &&
                     (path[p.size()] == '/' || p.back() == '/');
        // Of nested folders, the one with the longest path wins.
        if (holds && (!inner || p.size() > inner->path.size()))
            inner = &folder;
    }
    std::vector<Folder *> found;
    if (inner) {
        found.push_back(inner);
    } else {
        // A path outside every folder is answered from all of them.
        for (Folder &folder : folders)
            found.push_back(&folder);
    }
    for (Folder *folder : found)
        RefreshFolder(folder, log, withUses);
    return found;
}
