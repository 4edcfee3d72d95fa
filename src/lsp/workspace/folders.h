// The workspace folders and, for each, its tags file and uses file, read
// when first needed and again whenever their time or size changes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "lsp/workspace/objects.h"
#include "lsp/workspace/renames.h"
#include "lsp/workspace/sources.h"
#include "lsp/workspace/symfile.h"
#include "lsp/workspace/tagindex.h"

struct WatchedFile {
    std::string path;        // where it is looked for
    bool present = false;    // read and held in index
    int64_t mtime = -1, size = -1;
    TagIndex index;
    std::string said;        // what was last logged of it
};

// A symbol file of rgblink's, or a file looked at as one.
struct WatchedSym {
    std::string path;      // normal
    std::string name;      // its file name, as the hover shows it
    bool present = false;  // rgblink's, read and held in table
    int64_t mtime = -1, size = -1;
    SymTable table;
    std::string said;
};

struct Folder {
    std::string uri;
    std::string path;      // normal
    std::string identity;  // see PathIdentity
    WatchedFile tags, uses;
    std::vector<WatchedSym> syms;  // by path
    Sources sources;  // for Find References, read when it first needs them
    Objects objects;  // below it, listed with its sources
    Renames renames;  // since its tags file was read
};

// LogFunction (sources.h) says something to the client's log
// (window/logMessage): type 1 error, 2 warning, 3 info.

struct Workspace;
class Disk;

// The settings, relative to each folder: "" for the defaults (tags at the
// folder's root, uses beside the tags file).
void SetFileSettings(Workspace &ws, const std::string &tagsFile, const std::string &usesFile);

// The symbol files, relative to each folder; none given: every *.sym at
// the folder's root that rgblink wrote.
void SetSymFilesSetting(Workspace &ws, const std::vector<std::string> &symFiles, bool given);

// Brings the folder's symbol files up to date: the list again (the
// setting's files, or the root's *.sym), and each file read again when its
// time or size changed; a file that is not rgblink's is skipped, and that
// is logged once.
void RefreshSymFiles(Workspace &ws, Folder *folder, LogFunction log);

// A file or folder however it is spelled: its path with every link
// followed, else its folder's with its name, else path (normal) itself.
std::string PathIdentity(Disk &disk, const std::string &path);

// The identity of the folder at uri, "" for a URI that is not a file.
std::string FolderIdentity(Disk &disk, const std::string &uri);

// Replaces the folders (URIs that are not files are left out, and so is a
// second spelling of one folder).
void SetFolders(Workspace &ws, const std::vector<std::string> &uris);

// Reads the tags file of folder (and with withUses its uses file) again if
// it changed since it was read, and logs once when one is missing or cannot
// be read. A file is read when a request first needs it: a definition does
// not wait for the uses file.
void RefreshFolder(Workspace &ws, Folder *folder, LogFunction log, bool withUses = false);

// Whether the folder (a normal path) holds the file or folder at path,
// below it.
bool FolderHolds(const std::string &folder, const std::string &path);

// path relative to the folder when the folder holds it, else path itself.
std::string PathInFolder(const std::string &folder, const std::string &path);

// The folders whose files serve a document at path: the innermost one that
// holds it and has a tags file, else the innermost one that holds it, else
// every folder. Each is refreshed first, as RefreshFolder does.
std::vector<Folder *> FoldersFor(Workspace &ws, const std::string &path, LogFunction log, bool withUses = false);
