// The language server: JSON-RPC 2.0 messages read from one stream and
// answered on another, until the client says exit.
#pragma once

#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "lsp/features/session.h"
#include "lsp/protocol/builder.h"
#include "lsp/protocol/json.h"
#include "lsp/workspace/disk.h"

// Serves until exit (or the end of the input). Returns the exit status: 0
// when shutdown came before exit, 1 otherwise. Without builds, no setting
// runs a command (the fuzzer's input must not).
int ServeLsp(FILE *in, FILE *out, bool builds = true);

// Every message the server sends, as its body.
using MessageSink = std::function<void(const std::string &body)>;

// One client's session: each message's body to HandleMessage (framed by
// ServeLsp, or from a client in this process: the one-shot queries), each
// message it sends to the sink. It owns the session's state; the files
// are read through disk.
class Server {
public:
    Server(MessageSink sink, Disk &disk);
    void HandleMessage(const std::string &body);
    // Lets the session run builds, their ends handed back through post on
    // the thread that handles messages (without it, nothing is built).
    void EnableBuilds(Builder::Post post);
    // When CheckDeadlines has something to do, if ever; the builds that ran
    // past their time are stopped.
    std::optional<std::chrono::steady_clock::time_point> NextDeadline() const;
    void CheckDeadlines();
    // window/logMessage: type 1 error, 2 warning, 3 info.
    void Log(int type, const std::string &message);
    // Whether exit came, and whether shutdown came before it.
    bool Ended() const { return exiting_; }
    bool EndedInOrder() const { return exiting_ && shutdownRequested_; }

private:
    // A build's progress: its token, whether the client has answered its
    // creation (only then may it begin), begun, and whether the build
    // ended before that answer came.
    struct Progress {
        std::string token, message;
        bool created = false, begun = false, ended = false;
    };
    void Send(const Json &message);
    void Respond(const Json &id, const Reply &reply);
    void ReadSettings(const Json &settings);
    Reply Initialize(const Json &params);
    void ChangeFolders(const Json &params);
    void Notification(const std::string &method, const Json &params);
    Reply Answer(const std::string &method, const Json &params);
    void ReadBuildSettings(const Json &from);
    void BuildFolderOf(const std::string &uri, bool onSave);
    Reply ExecuteCommand(const Json &params);
    void RunBuild(const std::string &folder);
    void BuildDone(BuildResult result);
    void EndProgress(const std::string &folder);
    void BeginProgress(Progress *p);
    void ShowMessage(int type, const std::string &message);

    MessageSink send_;
    Session session_;
    bool initialized_ = false;
    bool shutdownRequested_ = false;
    bool exiting_ = false;
    // Builds: the client takes $/progress; the files of each folder whose
    // diagnostics the last build published; each building folder's token.
    std::unique_ptr<Builder> builder_;
    bool progress_ = false;
    uint64_t lastToken_ = 0;
    std::map<std::string, std::set<std::string>> published_;
    std::map<std::string, Progress> progressOf_;  // by folder
    void ProgressCreated(const std::string &token);
};
