// The workspace of one session: its folders with their tags, uses and
// source files, the settings that place those files, and the documents
// that the client has open, all read through one Disk.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <unordered_set>
#include <vector>

#include "lsp/text/document.h"
#include "lsp/workspace/disk.h"
#include "lsp/workspace/folders.h"

struct Workspace {
    explicit Workspace(Disk &d) : disk(d) {}
    Disk &disk;
    std::vector<Folder> folders;
    // The settings, relative to each folder: "" for the defaults (tags at
    // the folder's root, uses beside the tags file).
    std::string tagsSetting, usesSetting;
    // quillmark.symFiles, when the client gave it.
    std::vector<std::string> symFilesSetting;
    bool symFilesGiven = false;
    // quillmark.buildCommand (the program and its arguments; none: no
    // build), buildOnSave and buildTimeout (seconds).
    std::vector<std::string> buildCommand;
    bool buildOnSave = true;
    int64_t buildTimeout = 600;
    std::map<std::string, Document> documents;  // by URI
    uint64_t lastVersion = 0;                   // of the documents' texts
    std::unordered_set<std::string> saidTooLarge;  // the large files logged, each once
};
