// The state of one client's session, and of one of its requests, passed to
// every feature: nothing of a session is kept in globals.
#pragma once

#include <string>
#include <unordered_map>

#include "lsp/workspace/sources.h"
#include "lsp/workspace/workspace.h"

struct Session {
    explicit Session(Disk &disk) : workspace(disk) {}
    Workspace workspace;
    // What initialize agreed: positions count bytes (UTF-8) rather than
    // UTF-16 units, a rename answers documentChanges with versions, and
    // marks the edits in comments as changes that the user confirms.
    bool utf8Positions = false;
    bool editsWithVersions = false;
    bool changeAnnotations = false;
};

// A request's document: the client's, for an open one, else the file's.
struct Source {
    const Document *doc = nullptr;  // none when there is no such document
    Document loaded;                // the file's, when it is not open
    Source() = default;
    Source(const Source &) = delete;  // doc may point into loaded
    Source &operator=(const Source &) = delete;
};

// One request of a session: where it logs (window/logMessage), and the
// files its answer looks into, each read and split into lines once.
struct Request {
    Request(Session &s, LogFunction l) : session(s), ws(s.workspace), log(std::move(l)) {}
    Session &session;
    Workspace &ws;
    LogFunction log;
    std::unordered_map<std::string, Source> files;  // by path
    std::unordered_map<std::string, bool> moved;    // by path: see TextMoved
};
