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
    // UTF-16 units, and a rename answers documentChanges with versions.
    bool utf8Positions = false;
    bool editsWithVersions = false;
};

// One request of a session: where it logs (window/logMessage), and the
// texts of the files its answer looks into, each read once.
struct Request {
    Request(Session &s, LogFunction l) : session(s), ws(s.workspace), log(std::move(l)) {}
    Session &session;
    Workspace &ws;
    LogFunction log;
    std::unordered_map<std::string, std::string> fileTexts;
};
