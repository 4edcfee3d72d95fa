// quillmark-lsp.exe under Wine: one whole exchange over its standard
// streams, which must carry the protocol's bytes as they are (CR LF in the
// headers, none added to the bodies), with Windows paths in the URIs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "wine.h"

namespace {

using Json = nlohmann::json;

// Content-Length counts the bytes of the UTF-8 body. No newline follows the body; the next header
// starts right after it.
std::string Frame(const Json &message)
{
    const std::string body = message.dump();
    return "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// The bodies of the messages in a stream, as the protocol frames them.
std::vector<Json> Messages(const std::string &stream)
{
    std::vector<Json> messages;
    for (size_t at = 0; at < stream.size();) {
        size_t end = stream.find("\r\n\r\n", at);
        // A rest without a complete header end is dropped.
        if (end == std::string::npos)
            break;
        // 16 is the length of "Content-Length: ", taken to be the only header. With
        // "Content-Length: 52" at 0, end is 18, the number is the 2 characters from 16, the body
        // starts at 22 and the next message at 74.
        size_t length = std::stoul(stream.substr(at + 16, end - at - 16));
        messages.push_back(Json::parse(stream.substr(end + 4, length)));
        at = end + 4 + length;
    }
    return messages;
}

class WindowsLsp : public Wine {};

TEST_F(WindowsLsp, OneExchange)
{
    if (!testenv::Exists(WindowsBuild() + "/quillmark-lsp.exe"))
        WINE_MISSING("quillmark-lsp.exe is missing: scripts/windows.sh builds it");
    Put("rom_labels.asm", testenv::ReadFile(std::string(EXAMPLES_DIR) + "/rom_labels.asm"));
    testenv::RunOptions inDir;
    inDir.cwd = dir.path();
    // The tags file goes into the same folder that the server is given as its root.
    auto made = testenv::Run({"-f", Path("tags"), std::string(EXAMPLES_DIR) + "/rom_labels.o"}, inDir);
    ASSERT_EQ(made.status, 0) << made.err;
    // Wine shows the Linux root as drive Z:.
    const std::string folder = "file:///Z:" + dir.path();
    const std::string doc = folder + "/rom_labels.asm";
    Put("in", Frame({{"jsonrpc", "2.0"}, {"id", 1}, {"method", "initialize"},
                     {"params", {{"rootUri", folder}, {"capabilities", Json::object()}}}}) +
                  Frame({{"jsonrpc", "2.0"}, {"method", "initialized"}, {"params", Json::object()}}) +
                  Frame({{"jsonrpc", "2.0"}, {"method", "textDocument/didOpen"},
                         {"params", {{"textDocument", {{"uri", doc}, {"languageId", "asm"}, {"version", 1},
                                                       {"text", Get("rom_labels.asm")}}}}}}) +
                  Frame({{"jsonrpc", "2.0"}, {"id", 2}, {"method", "textDocument/definition"},
                         {"params", {{"textDocument", {{"uri", doc}}}, {"position", {{"line", 12}, {"character", 12}}}}}}) +
                  Frame({{"jsonrpc", "2.0"}, {"id", 3}, {"method", "shutdown"}}) +
                  Frame({{"jsonrpc", "2.0"}, {"method", "exit"}}));
    // With files as both streams, Messages sees the line ends exactly as the server wrote them.
    auto r = RunWineShell("\"$WINE\" \"$(dirname \"$EXE\")/quillmark-lsp.exe\" < in > out");
    EXPECT_EQ(r.status, 0) << r.err;
    // Notifications carry no id and are left out; the answers are expected in the order of ids 1,
    // 2 and 3.
    std::vector<Json> answers;
    for (const Json &m : Messages(Get("out")))
        if (m.contains("id"))
            answers.push_back(m);
    ASSERT_EQ(answers.size(), 3u) << Get("out");
    EXPECT_EQ(answers[0]["result"]["serverInfo"]["name"], "quillmark-lsp");
    ASSERT_EQ(answers[1]["result"].size(), 1u) << answers[1].dump();
    EXPECT_EQ(answers[1]["result"][0]["uri"], doc);
    // Also counted from zero: the definition is on the 11th line.
    EXPECT_EQ(answers[1]["result"][0]["range"]["start"]["line"], 10);
    EXPECT_TRUE(answers[2]["result"].is_null());
}

// A build on Windows: the command started without a shell (an argument
// with a space quoted for the program's own parser), its output read
// through the pipe as it comes, and its diagnostic published; a build that
// runs too long ends with its whole job.
TEST_F(WindowsLsp, Builds)
{
    if (!testenv::Exists(WindowsBuild() + "/quillmark-lsp.exe"))
        WINE_MISSING("quillmark-lsp.exe is missing: scripts/windows.sh builds it");
    Put("main.asm", "SECTION \"Main\", ROM0\nMain:\n\tld a, 1 / 0\n");
    Put("build out.txt", "FATAL: Division by zero\r\n    at main.asm(3)\r\n");
    const std::string folder = "file:///Z:" + dir.path();
    auto run = [&](const Json &command, int timeout) {
        Put("in", Frame({{"jsonrpc", "2.0"}, {"id", 1}, {"method", "initialize"},
                         {"params", {{"rootUri", folder},
                                     {"capabilities", Json::object()},
                                     {"initializationOptions",
                                      {{"quillmark", {{"buildCommand", command}, {"buildTimeout", timeout}}}}}}}}) +
                      Frame({{"jsonrpc", "2.0"}, {"method", "initialized"}, {"params", Json::object()}}) +
                      Frame({{"jsonrpc", "2.0"}, {"method", "textDocument/didSave"},
                             {"params", {{"textDocument", {{"uri", folder + "/main.asm"}}}}}}));
        Put("end", Frame({{"jsonrpc", "2.0"}, {"id", 2}, {"method", "shutdown"}}) +
                       Frame({{"jsonrpc", "2.0"}, {"method", "exit"}}));
        // The end of the session only once the build has had its time.
        auto r = RunWineShell("{ cat in; sleep 6; cat end; } | \"$WINE\" \"$(dirname \"$EXE\")/quillmark-lsp.exe\" > out");
        EXPECT_EQ(r.status, 0) << r.err;
        return Messages(Get("out"));
    };
    bool published = false;
    for (const Json &m : run({"cmd", "/c", "type", "build out.txt"}, 600))
        if (m.value("method", "") == "textDocument/publishDiagnostics") {
            published = true;
            EXPECT_EQ(m["params"]["uri"], folder + "/main.asm");
            ASSERT_EQ(m["params"]["diagnostics"].size(), 1u) << m.dump();
            EXPECT_EQ(m["params"]["diagnostics"][0]["message"], "Division by zero");
            EXPECT_EQ(m["params"]["diagnostics"][0]["range"]["start"], Json({{"line", 2}, {"character", 1}}));
        }
    EXPECT_TRUE(published) << Get("out");
    std::vector<std::string> shown;
    for (const Json &m : run({"cmd", "/c", "ping -n 60 127.0.0.1 > nul"}, 1))
        if (m.value("method", "") == "window/showMessage")
            shown.push_back(m["params"]["message"]);
    EXPECT_EQ(shown, std::vector<std::string>({"The build ran longer than 1 s (quillmark.buildTimeout) and was stopped."}))
        << Get("out");
}

}  // namespace
