// The session's builds: the settings, a save or quillmark.build starting
// the folder's command, its progress, and what it said published as
// diagnostics (or shown) once it ends.
#include <algorithm>
#include <string>
#include <vector>

#include "lsp/features/diagnostics.h"
#include "lsp/protocol/lsp.h"
#include "lsp/protocol/server.h"
#include "lsp/workspace/folders.h"
#include "lsp/workspace/uri.h"

namespace {

// A time limit that the clock can add: at most about a year.
constexpr int64_t kMaxTimeout = int64_t{366} * 24 * 3600;

}  // namespace

void Server::EnableBuilds(Builder::Post post)
{
    builder_ = std::make_unique<Builder>(std::move(post), [this](BuildResult r) { BuildDone(std::move(r)); });
}

std::optional<std::chrono::steady_clock::time_point> Server::NextDeadline() const
{
    return builder_ ? builder_->NextDeadline() : std::nullopt;
}

void Server::CheckDeadlines()
{
    if (builder_)
        builder_->CheckDeadlines();
}

void Server::ShowMessage(int type, const std::string &message)
{
    Send({{"jsonrpc", "2.0"}, {"method", "window/showMessage"}, {"params", {{"type", type}, {"message", message}}}});
}

// buildCommand (a list of strings; anything else is no command),
// buildOnSave and buildTimeout, where the settings give them.
void Server::ReadBuildSettings(const Json &from)
{
    Workspace &ws = session_.workspace;
    if (const Json *command = Member(from, "buildCommand")) {
        ws.buildCommand.clear();
        if (command->is_array() && std::all_of(command->begin(), command->end(), [](const Json &a) { return a.is_string(); }))
            for (const Json &a : *command)
                ws.buildCommand.push_back(a.get<std::string>());
        if (!ws.buildCommand.empty() && ws.buildCommand[0].empty())
            ws.buildCommand.clear();
    }
    if (const Json *onSave = Member(from, "buildOnSave"))
        ws.buildOnSave = !onSave->is_boolean() || onSave->get<bool>();
    if (const Json *timeout = Member(from, "buildTimeout")) {
        ws.buildTimeout = 600;
        if (timeout->is_number() && timeout->get<double>() >= 1)
            ws.buildTimeout = static_cast<int64_t>(std::min<double>(timeout->get<double>(), kMaxTimeout));
    }
}

void Server::RunBuild(const std::string &folder)
{
    const Workspace &ws = session_.workspace;
    if (!builder_ || ws.buildCommand.empty())
        return;
    // The progress goes on while a newer build takes a stopped one's place.
    auto known = progressOf_.find(folder);
    if (progress_ && !builder_->Running(folder) && (known == progressOf_.end() || known->second.ended)) {
        Progress &p = progressOf_[folder] = Progress{};
        p.token = "quillmark-build-" + std::to_string(++lastToken_);
        for (const std::string &a : ws.buildCommand)
            p.message += (p.message.empty() ? "" : " ") + a;
        // The request's id is the token, so that its answer finds it.
        Send({{"jsonrpc", "2.0"}, {"id", p.token}, {"method", "window/workDoneProgress/create"}, {"params", {{"token", p.token}}}});
    }
    builder_->Start(folder, ws.buildCommand, std::chrono::seconds(ws.buildTimeout));
}

// The folder that holds the file or folder at uri, innermost first.
void Server::BuildFolderOf(const std::string &uri, bool onSave)
{
    Workspace &ws = session_.workspace;
    if (onSave && !ws.buildOnSave)
        return;
    const std::string path = PathFromUri(uri);
    const Folder *inner = nullptr;
    for (const Folder &f : ws.folders)
        if ((f.path == path || FolderHolds(f.path, path)) && (!inner || f.path.size() > inner->path.size()))
            inner = &f;
    if (inner)
        RunBuild(inner->path);
}

// quillmark.build: the folder of the URI it is given (a folder or a file),
// else every folder.
Reply Server::ExecuteCommand(const Json &params)
{
    if (StringMember(params, "command") != "quillmark.build")
        return ErrorReply(kInvalidParams, "no such command: " + StringMember(params, "command"));
    if (session_.workspace.buildCommand.empty())
        return ErrorReply(kRequestFailed, "No build command is set: set quillmark.buildCommand, for example "
                                          "[\"make\"].");
    const Json *args = Member(params, "arguments");
    if (args && args->is_array() && !args->empty() && (*args)[0].is_string()) {
        BuildFolderOf((*args)[0].get<std::string>(), false);
    } else {
        for (const Folder &f : session_.workspace.folders)
            RunBuild(f.path);
    }
    Reply r;
    r.result = nullptr;
    return r;
}

void Server::BeginProgress(Progress *p)
{
    p->begun = true;
    Send({{"jsonrpc", "2.0"},
          {"method", "$/progress"},
          {"params", {{"token", p->token}, {"value", {{"kind", "begin"}, {"title", "Building"}, {"message", p->message}}}}}});
}

// The client made the token: the build's progress begins, and ends at
// once when the build ended first.
void Server::ProgressCreated(const std::string &token)
{
    for (auto at = progressOf_.begin(); at != progressOf_.end(); ++at) {
        Progress &p = at->second;
        if (p.token != token || p.created)
            continue;
        p.created = true;
        BeginProgress(&p);
        if (p.ended)
            EndProgress(at->first);
        return;
    }
}

// The end of a build's progress, once it has begun.
void Server::EndProgress(const std::string &folder)
{
    auto at = progressOf_.find(folder);
    if (at == progressOf_.end())
        return;
    if (!at->second.begun) {
        at->second.ended = true;
        return;
    }
    Send({{"jsonrpc", "2.0"}, {"method", "$/progress"}, {"params", {{"token", at->second.token}, {"value", {{"kind", "end"}}}}}});
    progressOf_.erase(at);
}

// What the build said, then the end of its progress.
void Server::BuildDone(BuildResult result)
{
    const std::string program = result.command.empty() ? "" : result.command[0];
    if (!result.startError.empty()) {
        ShowMessage(1, "The build command could not start: " + program + ": " + result.startError + ".");
        EndProgress(result.folder);
        return;
    }
    Request rq(session_, [this](int type, const std::string &message) { Log(type, message); });
    const BuildReport report = ReportBuild(rq, result.folder, result.messages);
    // Each file with diagnostics, and an empty list for each file that had
    // some after the folder's last build and has none now.
    std::set<std::string> &before = published_[result.folder];
    std::set<std::string> now;
    for (const auto &[path, diagnostics] : report.files) {
        send_(PublishDiagnosticsText(path, diagnostics));
        now.insert(path);
    }
    for (const std::string &path : before)
        if (!now.count(path))
            send_(PublishDiagnosticsText(path, {}));
    before = std::move(now);
    for (const auto &[error, text] : report.shown)
        ShowMessage(error ? 1 : 2, text);
    if (result.more)
        ShowMessage(2, "The build gave " + std::to_string(result.more) + " more diagnostics than the " +
                           std::to_string(kMaxBuildMessages) + " shown.");
    if (result.timedOut) {
        ShowMessage(1, "The build ran longer than " + std::to_string(result.timeout.count()) +
                           " s (quillmark.buildTimeout) and was stopped.");
    } else if (result.status != 0 && result.messages.empty()) {
        std::string last;
        for (const std::string &line : result.lastLines)
            last += "\n" + line;
        ShowMessage(1, "The build failed with exit status " + std::to_string(result.status) +
                           (last.empty() ? ", and printed nothing." : ". Its last lines:" + last));
    }
    // What the build wrote: the tags and uses files, read again as when
    // they change.
    for (Folder &folder : session_.workspace.folders)
        if (folder.path == result.folder)
            RefreshFolder(session_.workspace, &folder, rq.log, true);
    EndProgress(result.folder);
}
