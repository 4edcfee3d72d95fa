// A client of quillmark-lsp for the tests: the server as a child process
// over two pipes, messages written and read as the protocol frames them.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace testlsp {

using Json = nlohmann::json;

class Client {
public:
    // Starts the server (its path) in cwd.
    explicit Client(const std::string &server, const std::string &cwd = "");
    ~Client();
    Client(const Client &) = delete;
    Client &operator=(const Client &) = delete;

    // Writes bytes as they are (for broken frames).
    void WriteRaw(const std::string &bytes);
    // Writes one message, framed.
    void Send(const Json &message);
    void Notify(const std::string &method, const Json &params);
    // Sends a request and returns the response to it; the notifications
    // that came before it are kept in notes.
    Json Request(const std::string &method, const Json &params);
    // The next message, or null when none came within the time (seconds).
    Json Next(double seconds = 10);

    // initialize with the folder (a path) and options, then initialized.
    Json Initialize(const std::string &folder, const Json &options = Json::object(),
                    const Json &capabilities = Json::object());
    // Opens a file of the disk as a document.
    void Open(const std::string &path);

    // Closes the server's input and waits: its exit status, or -1 when it
    // did not end within the time (it is then killed).
    int Wait(double seconds = 10);

    std::vector<Json> notes;  // notifications received, in order

private:
    pid_t pid_ = -1;
    int in_ = -1;   // the server's standard input
    int out_ = -1;  // its standard output
    std::string buffer_;
    int nextId_ = 1;
    int status_ = -2;
};

// file:// URI of a path.
std::string Uri(const std::string &path);

// "FILE:LINE" (the line from 1, the file relative to base) of a Location.
std::string Where(const Json &location, const std::string &base);

// The window/logMessage texts among notes.
std::vector<std::string> LogMessages(const std::vector<Json> &notes);

// The rows of a tab-separated cases file, each a list of its fields,
// without its comment lines.
std::vector<std::vector<std::string>> ReadCases(const std::string &path);

// A file of the editors' shared cases (tests/editors).
std::string EditorsFile(const std::string &name);

// Makes the editors' workspace in dir, as their tests do (workspace.sh:
// the example objects and fixtures, with the tags and uses files that
// quillmark writes there); false with what it said on failure.
bool MakeEditorsWorkspace(const std::string &dir, std::string *err);

// The same of the rename project (workspace.sh's rename_workspace: its
// sources, objects and symbol files, with its tags and uses files).
bool MakeRenameWorkspace(const std::string &dir, std::string *err);

}  // namespace testlsp
