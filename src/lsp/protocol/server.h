// The language server: JSON-RPC 2.0 messages read from one stream and
// answered on another, until the client says exit.
#pragma once

#include <cstdio>
#include <functional>
#include <string>

#include "lsp/features/session.h"
#include "lsp/protocol/json.h"
#include "lsp/workspace/disk.h"

// Serves until exit (or the end of the input). Returns the exit status: 0
// when shutdown came before exit, 1 otherwise.
int ServeLsp(FILE *in, FILE *out);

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
    // window/logMessage: type 1 error, 2 warning, 3 info.
    void Log(int type, const std::string &message);
    // Whether exit came, and whether shutdown came before it.
    bool Ended() const { return exiting_; }
    bool EndedInOrder() const { return exiting_ && shutdownRequested_; }

private:
    void Send(const Json &message);
    void Respond(const Json &id, const Reply &reply);
    void ReadSettings(const Json &settings);
    Reply Initialize(const Json &params);
    void ChangeFolders(const Json &params);
    void Notification(const std::string &method, const Json &params);
    Reply Answer(const std::string &method, const Json &params);

    MessageSink send_;
    Session session_;
    bool initialized_ = false;
    bool shutdownRequested_ = false;
    bool exiting_ = false;
};
