/*
 * Starts a language server as a child process and exchanges JSON messages with it over two pipes,
 * each message behind a Content-Length header. Request sends through Send and WriteRaw, then reads
 * with Next until its response arrives, and keeps whatever else came in notes. Bytes read past one
 * message stay in buffer_ for the following call. Wait ends the session by closing the server's
 * input and collecting its exit status. The free functions turn paths, locations and log messages
 * into comparable texts, read tab-separated cases, and build workspaces through bash.
 */
#include "lspclient.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "process.h"

namespace testlsp {

Client::Client(const std::string &server, const std::string &cwd)
{
    int toServer[2], fromServer[2];
    if (pipe(toServer) != 0 || pipe(fromServer) != 0)
        throw std::runtime_error("pipe failed");
    pid_ = fork();
    if (pid_ < 0)
        throw std::runtime_error("fork failed");
    if (pid_ == 0) {
        dup2(toServer[0], 0);
        dup2(fromServer[1], 1);
        // The child must drop its copy of toServer[1] too: while it held that write end, closing
        // in_ in the parent would never show it the end of its input.
        for (int fd : {toServer[0], toServer[1], fromServer[0], fromServer[1]})
            close(fd);
        // A failed chdir or execl surfaces as exit status 126 or 127 from Wait.
        if (!cwd.empty() && chdir(cwd.c_str()) != 0)
            _exit(126);
        execl(server.c_str(), server.c_str(), static_cast<char *>(nullptr));
        _exit(127);
    }
    close(toServer[0]);
    // With this end left open here, reading out_ would never report end of file after the server
    // exits.
    close(fromServer[1]);
    in_ = toServer[1];
    out_ = fromServer[0];
    // Writing to a server that has exited then fails in write, so WriteRaw throws, where the
    // signal would end the whole test process.
    signal(SIGPIPE, SIG_IGN);
}

Client::~Client()
{
    // Wait stores -1 or an exit status from 0 to 255, so -2 means it has not finished yet.
    if (status_ == -2)
        Wait(5);
    if (out_ >= 0)
        close(out_);
}

void Client::WriteRaw(const std::string &bytes)
{
    // A pipe may take only part of the bytes, so the loop continues from the first unwritten one.
    size_t at = 0;
    while (at < bytes.size()) {
        ssize_t n = write(in_, bytes.data() + at, bytes.size() - at);
        if (n <= 0)
            throw std::runtime_error("the server took no more input");
        at += static_cast<size_t>(n);
    }
}

void Client::Send(const Json &message)
{
    const std::string body = message.dump();
    WriteRaw("Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
}

void Client::Notify(const std::string &method, const Json &params)
{
    Send({{"jsonrpc", "2.0"}, {"method", method}, {"params", params}});
}

// Null stands for a timeout, a closed pipe and a read error alike. The buffer is searched before
// the clock is checked, so a complete message is returned even when no time is left.
Json Client::Next(double seconds)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
        size_t headerEnd = buffer_.find("\r\n\r\n");
        if (headerEnd != std::string::npos) {
            size_t at = buffer_.find("Content-Length: ");
            // 16 is the length of "Content-Length: ". For "Content-Length: 52" the blank line is
            // found at 18, so two digits are parsed, and the message is complete at 18 + 4 + 52 =
            // 74 bytes.
            size_t length = std::stoul(buffer_.substr(at + 16, headerEnd - at - 16));
            if (buffer_.size() >= headerEnd + 4 + length) {
                Json message = Json::parse(buffer_.substr(headerEnd + 4, length));
                buffer_.erase(0, headerEnd + 4 + length);
                return message;
            }
        }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return nullptr;
        struct pollfd fd = {out_, POLLIN, 0};
        if (poll(&fd, 1, static_cast<int>(left.count())) <= 0)
            return nullptr;
        char chunk[65536];
        ssize_t n = read(out_, chunk, sizeof chunk);
        if (n <= 0)
            return nullptr;
        buffer_.append(chunk, static_cast<size_t>(n));
    }
}

Json Client::Request(const std::string &method, const Json &params)
{
    const int id = nextId_++;
    Send({{"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", params}});
    for (;;) {
        Json message = Next();
        if (message.is_null())
            throw std::runtime_error("no response to " + method);
        // A message with both an id and a method is the server's own request, whose id may equal
        // ours, so it goes to notes.
        if (message.contains("id") && message["id"] == id && !message.contains("method"))
            return message;
        notes.push_back(message);
    }
}

Json Client::Initialize(const std::string &folder, const Json &options, const Json &capabilities)
{
    Json params = {{"processId", nullptr},
                   {"rootUri", Uri(folder)},
                   {"capabilities", capabilities},
                   {"workspaceFolders", {{{"uri", Uri(folder)}, {"name", "ws"}}}}};
    if (!options.empty())
        params["initializationOptions"] = options;
    Json r = Request("initialize", params);
    Notify("initialized", Json::object());
    return r;
}

void Client::Open(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    Notify("textDocument/didOpen",
           {{"textDocument", {{"uri", Uri(path)}, {"languageId", "asm"}, {"version", 1}, {"text", text.str()}}}});
}

// Gives the exit status, or -1 if a signal ended the server or it had to be killed at the
// deadline.
int Client::Wait(double seconds)
{
    if (in_ >= 0) {
        close(in_);
        in_ = -1;
    }
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    int wstatus = 0;
    for (;;) {
        pid_t done = waitpid(pid_, &wstatus, WNOHANG);
        if (done == pid_)
            break;
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid_, SIGKILL);
            waitpid(pid_, &wstatus, 0);
            status_ = -1;
            return status_;
        }
        usleep(10000);
    }
    status_ = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
    return status_;
}

std::string Uri(const std::string &path)
{
    std::string uri = "file://";
    for (unsigned char c : path) {
        if (isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
            uri += static_cast<char>(c);
        } else {
            char hex[4];
            snprintf(hex, sizeof hex, "%%%02X", c);
            uri += hex;
        }
    }
    return uri;
}

std::string Where(const Json &location, const std::string &base)
{
    std::string uri = location["uri"].get<std::string>();
    std::string prefix = Uri(base) + "/";
    if (uri.compare(0, prefix.size(), prefix) == 0)
        uri = uri.substr(prefix.size());
    return uri + ":" + std::to_string(location["range"]["start"]["line"].get<int>() + 1);
}

std::vector<std::string> LogMessages(const std::vector<Json> &notes)
{
    std::vector<std::string> texts;
    for (const Json &n : notes)
        if (n.value("method", "") == "window/logMessage")
            texts.push_back(n["params"]["message"].get<std::string>());
    return texts;
}

std::vector<std::vector<std::string>> ReadCases(const std::string &path)
{
    std::ifstream in(path);
    std::vector<std::vector<std::string>> rows;
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#')
            continue;
        std::vector<std::string> fields;
        std::stringstream s(line);
        for (std::string f; std::getline(s, f, '\t');)
            fields.push_back(f);
        // getline yields no field after a final tab, so "a\t" would lose its empty second column.
        if (line.back() == '\t')
            fields.push_back("");
        rows.push_back(fields);
    }
    return rows;
}

std::string EditorsFile(const std::string &name)
{
    return std::string(EDITORS_DIR) + "/" + name;
}

bool MakeEditorsWorkspace(const std::string &dir, std::string *err)
{
    // bash takes the first argument after the script as $0 and the next as $1, so paths with
    // spaces need no escaping.
    const testenv::Result r =
        testenv::RunProgram({"/bin/bash", "-c", "source \"$0\" && editors_workspace \"$1\" \"$2\" \"$3\" .",
                             EditorsFile("workspace.sh"), QUILLMARK_BIN, EXAMPLES_DIR, dir},
                            {});
    *err = r.err;
    return r.status == 0;
}

bool MakeRenameWorkspace(const std::string &dir, std::string *err)
{
    const testenv::Result r = testenv::RunProgram(
        {"/bin/bash", "-c", "source \"$0\" && rename_workspace \"$1\" \"$2\"", EditorsFile("workspace.sh"),
         QUILLMARK_BIN, dir},
        {});
    *err = r.err;
    return r.status == 0;
}

}  // namespace testlsp
