// Builds through quillmark-lsp: each release's committed output of each
// broken project of tests/fixtures/builds, replayed by a build command that
// prints it, must give the places of build_cases.tsv as diagnostics (and a
// real build with RGBDS= the same); and the life of a build: no command,
// one that cannot start, fails silently, runs too long, is replaced by a
// newer one, says more than can be shown.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "lspclient.h"
#include "process.h"

namespace {

using testlsp::Client;
using testlsp::Json;
using testlsp::Uri;

const Json kProgress = {{"window", {{"workDoneProgress", true}}}};

// What a build's end sent: the diagnostics by URI (the last list of each)
// and the messages shown, in order.
struct Said {
    std::map<std::string, Json> diagnostics;
    std::vector<std::string> shown;
    int ends = 0;
};

// Reads the messages until the build's progress ends (the server sends it
// last), or nothing came within seconds.
Said UntilBuilt(Client &client, double seconds = 20)
{
    Said said;
    // Those that came before a request's answer first.
    std::vector<Json> early;
    early.swap(client.notes);
    size_t i = 0;
    for (Json m = i < early.size() ? early[i++] : client.Next(seconds); !m.is_null();
         m = i < early.size() ? early[i++] : client.Next(seconds)) {
        const std::string method = m.value("method", "");
        // The progress's token made, as a client makes it: only then does
        // it begin, and end.
        if (method == "window/workDoneProgress/create")
            client.Send({{"jsonrpc", "2.0"}, {"id", m["id"]}, {"result", nullptr}});
        else if (method == "textDocument/publishDiagnostics")
            said.diagnostics[m["params"]["uri"]] = m["params"]["diagnostics"];
        else if (method == "window/showMessage")
            said.shown.push_back(m["params"]["message"]);
        else if (method == "$/progress" && m["params"]["value"]["kind"] == "end") {
            ++said.ends;
            break;
        }
    }
    return said;
}

// A path below root as the table writes it: the URI's own, decoded.
std::string Shown(const Json &location, const std::string &root)
{
    const std::string uri = location["uri"];
    std::string path;
    for (size_t i = Uri(root).size() + 1; i < uri.size(); ++i) {
        if (uri[i] == '%' && i + 2 < uri.size()) {
            path += static_cast<char>(std::stoi(uri.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            path += uri[i];
        }
    }
    return path + ":" + std::to_string(location["range"]["start"]["line"].get<int>() + 1);
}

// A case's project in a fresh folder.
struct Project {
    explicit Project(const std::string &id)
    {
        std::filesystem::copy(std::filesystem::path(BUILDS_DIR) / id, dir.path(),
                              std::filesystem::copy_options::recursive);
    }
    testenv::TempDir dir;
};

Json Settings(const Json &command, const Json &more = Json::object())
{
    Json s = more;
    s["buildCommand"] = command;
    return {{"quillmark", s}};
}

void Save(Client &client, const std::string &path)
{
    client.Notify("textDocument/didSave", {{"textDocument", {{"uri", Uri(path)}}}});
}

// The diagnostics against the table's rows for the case: each row's place,
// severity, flag (where the output has it), tool, message and outer
// places, or the message shown for a row with no place.
void ExpectRows(const Said &said, const std::vector<std::vector<std::string>> &rows, const std::string &root,
                const std::string &output)
{
    std::map<std::string, size_t> taken;  // diagnostics matched, by URI
    size_t shown = 0;
    size_t files = 0;
    for (const auto &w : rows) {
        if (w[1].empty()) {
            ASSERT_LT(shown, said.shown.size()) << w[6];
            EXPECT_NE(said.shown[shown].find(w[6]), std::string::npos) << said.shown[shown];
            EXPECT_EQ(said.shown[shown].rfind(w[5] + ": ", 0), 0u) << said.shown[shown];
            ++shown;
            continue;
        }
        const std::string uri = Uri(root + "/" + w[1]);
        auto at = said.diagnostics.find(uri);
        ASSERT_NE(at, said.diagnostics.end()) << uri;
        size_t &i = taken[uri];
        ASSERT_LT(i, at->second.size()) << uri;
        const Json d = at->second[i++];
        EXPECT_EQ(d["range"]["start"]["line"], std::stoi(w[2]) - 1) << d.dump();
        EXPECT_EQ(d["severity"], w[3] == "error" ? 1 : 2) << d.dump();
        const bool flagged = !w[4].empty() && (output.empty() || output.find("-W" + w[4] + "]") != std::string::npos ||
                                               output.find("=" + w[4] + "]") != std::string::npos);
        EXPECT_EQ(d.value("code", ""), flagged ? w[4] : "") << d.dump();
        EXPECT_EQ(d["source"], w[5]);
        EXPECT_NE(d["message"].get<std::string>().find(w[6]), std::string::npos) << d.dump();
        std::string outer;
        for (const Json &r : d.value("relatedInformation", Json::array()))
            if (r["message"] != "and also here")
                outer += (outer.empty() ? "" : "; ") + Shown(r["location"], root) + " " +
                         r["message"].get<std::string>();
        EXPECT_EQ(outer, w[7]) << d.dump();
    }
    for (const auto &[uri, list] : said.diagnostics)
        files += list.size();
    EXPECT_EQ(files, rows.size() - shown);
    EXPECT_EQ(said.shown.size(), shown);
}

std::map<std::string, std::vector<std::vector<std::string>>> RowsByCase()
{
    std::map<std::string, std::vector<std::vector<std::string>>> rows;
    for (const auto &row : testlsp::ReadCases(testlsp::EditorsFile("build_cases.tsv")))
        rows[row[0]].push_back(row);
    return rows;
}

TEST(Build, EveryReleaseReplayed)
{
    const auto rows = RowsByCase();
    ASSERT_FALSE(rows.empty());
    for (const auto &release : std::filesystem::directory_iterator(std::filesystem::path(BUILDS_DIR) / "outputs"))
        for (const auto &[id, want] : rows) {
            SCOPED_TRACE(release.path().filename().string() + " " + id);
            Project p(id);
            const std::string out = (release.path() / (id + ".out")).string();
            const std::string status = (release.path() / (id + ".status")).string();
            Client client(QUILLMARK_LSP_BIN);
            client.Initialize(p.dir.path(), Settings({"sh", "-c", "cat \"$0\"; exit \"$(cat \"$1\")\"", out, status}),
                              kProgress);
            Save(client, p.dir / "main.asm");
            ExpectRows(UntilBuilt(client), want, p.dir.path(), testenv::ReadFile(out));
        }
}

// With RGBDS=, each case built for real with that release, its commands
// run as make runs them.
TEST(Build, ARealBuild)
{
    const char *env = std::getenv("RGBDS");
    if (!env || !*env)
        GTEST_SKIP() << "RGBDS is not set: set RGBDS=/path/to/rgbds/ to build the broken projects for real";
    std::string rgbds = env;
    if (rgbds.back() != '/')
        rgbds += '/';
    for (const auto &[id, want] : RowsByCase()) {
        SCOPED_TRACE(id);
        Project p(id);
        std::string script;
        std::string commands = testenv::ReadFile(p.dir / "commands");
        for (size_t at = 0; at < commands.size();) {
            const size_t end = commands.find('\n', at);
            // Each command echoed first, as make does.
            const std::string command = commands.substr(at, end - at);
            script += (script.empty() ? "" : " && ") + std::string("echo '") + command + "' && \"$0\"" + command;
            at = end == std::string::npos ? commands.size() : end + 1;
        }
        Client client(QUILLMARK_LSP_BIN);
        client.Initialize(p.dir.path(), Settings({"sh", "-c", script, rgbds}), kProgress);
        Save(client, p.dir / "main.asm");
        ExpectRows(UntilBuilt(client), want, p.dir.path(), "");
    }
}

TEST(Build, NoCommandAndOneThatCannotStart)
{
    Project p("include");
    {
        Client client(QUILLMARK_LSP_BIN);
        const Json init = client.Initialize(p.dir.path(), Json::object(), kProgress);
        EXPECT_EQ(init["result"]["capabilities"]["executeCommandProvider"]["commands"], Json({"quillmark.build"}));
        EXPECT_EQ(init["result"]["capabilities"]["textDocumentSync"]["save"], Json({{"includeText", false}}));
        Save(client, p.dir / "main.asm");
        const Json r = client.Request("workspace/executeCommand", {{"command", "quillmark.build"}});
        EXPECT_EQ(r["error"]["message"], "No build command is set: set quillmark.buildCommand, for example [\"make\"].");
        for (const Json &n : client.notes)
            EXPECT_NE(n.value("method", ""), "$/progress") << n.dump();
    }
    Client client(QUILLMARK_LSP_BIN);
    client.Initialize(p.dir.path(), Settings({"no-such-build-program", "all"}), kProgress);
    EXPECT_TRUE(client.Request("workspace/executeCommand", {{"command", "quillmark.build"}})["result"].is_null());
    const Said said = UntilBuilt(client);
    ASSERT_EQ(said.shown.size(), 1u);
    EXPECT_EQ(said.shown[0], "The build command could not start: no-such-build-program: No such file or directory.");
    EXPECT_EQ(said.ends, 1);
}

// A failure that names no place shows its status and last lines; one that
// runs past its time is stopped, and says so. buildOnSave false builds
// only on demand.
TEST(Build, FailuresWithoutDiagnosticsAndTheTimeLimit)
{
    Project p("include");
    {
        Client client(QUILLMARK_LSP_BIN);
        client.Initialize(p.dir.path(), Settings({"sh", "-c", "for i in 1 2 3 4 5 6 7 8 9 10 11 12; do echo line $i; done; exit 3"}),
                          kProgress);
        Save(client, p.dir / "main.asm");
        const Said said = UntilBuilt(client);
        ASSERT_EQ(said.shown.size(), 1u);
        EXPECT_EQ(said.shown[0], "The build failed with exit status 3. Its last lines:\nline 3\nline 4\nline 5\nline 6\n"
                                 "line 7\nline 8\nline 9\nline 10\nline 11\nline 12");
    }
    Client client(QUILLMARK_LSP_BIN);
    client.Initialize(p.dir.path(), Settings({"sh", "-c", "sleep 60"}, {{"buildTimeout", 1}, {"buildOnSave", false}}),
                      kProgress);
    Save(client, p.dir / "main.asm");
    EXPECT_TRUE(client.Next(1.5).is_null()) << "a save built with buildOnSave false";
    client.Request("workspace/executeCommand", {{"command", "quillmark.build"}, {"arguments", {Uri(p.dir.path())}}});
    const Said said = UntilBuilt(client);
    ASSERT_EQ(said.shown.size(), 1u);
    EXPECT_EQ(said.shown[0], "The build ran longer than 1 s (quillmark.buildTimeout) and was stopped.");
}

// A save during a build ends it (its whole process group: the sleep too)
// and starts a newer one, which alone reports; requests are answered
// meanwhile; a file whose diagnostics are gone gets an empty list.
TEST(Build, ANewerBuildReplacesTheRunningOne)
{
    Project p("include");
    testenv::WriteFile(p.dir / "a.asm", "A:\n");
    testenv::WriteFile(p.dir / "b.asm", "B:\n");
    // The first build sleeps; the second says a.asm is wrong; the third, b.asm.
    const std::string script =
        "n=$(cat count 2>/dev/null || echo 0); echo $((n+1)) > count;"
        "if [ $n = 0 ]; then sleep 60; echo never; exit 1; fi;"
        "if [ $n = 1 ]; then printf 'error: a.asm(1):\\n    wrong\\n'; else printf 'error: b.asm(1):\\n    wrong\\n'; fi;"
        "exit 1";
    Client client(QUILLMARK_LSP_BIN);
    client.Initialize(p.dir.path(), Settings({"sh", "-c", script}), kProgress);
    Save(client, p.dir / "main.asm");
    // Once it sleeps, requests are answered.
    for (int i = 0; i < 200 && !std::filesystem::exists(p.dir / "count"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // its line written
    ASSERT_EQ(testenv::ReadFile(p.dir / "count"), "1\n");
    const Json symbols = client.Request("workspace/symbol", {{"query", "Main"}});
    EXPECT_TRUE(symbols.contains("result")) << symbols.dump();
    Save(client, p.dir / "main.asm");
    Said said = UntilBuilt(client, 30);
    EXPECT_EQ(said.ends, 1);
    EXPECT_EQ(said.diagnostics.size(), 1u);
    ASSERT_EQ(said.diagnostics[Uri(p.dir / "a.asm")].size(), 1u);
    EXPECT_EQ(testenv::ReadFile(p.dir / "count"), "2\n");
    Save(client, p.dir / "main.asm");
    said = UntilBuilt(client);
    EXPECT_EQ(said.diagnostics[Uri(p.dir / "a.asm")], Json::array());
    EXPECT_EQ(said.diagnostics[Uri(p.dir / "b.asm")].size(), 1u);
}

// Output of any length: at most 10,000 diagnostics and a message of the
// rest; colour escapes and bytes that are not UTF-8; a line past the end
// of its file and line 0; a range in the negotiated encoding.
TEST(Build, LongAndOddOutput)
{
    Project p("include");
    testenv::WriteFile(p.dir / "w.asm", "  nop\n\tdb \xC3\xA9t\xC3\xA9, 1\n");
    Client client(QUILLMARK_LSP_BIN);
    client.Initialize(p.dir.path(),
                      Settings({"sh", "-c",
                                "i=0; while [ $i -lt 10005 ]; do printf 'warning: w.asm(1): [-Wobsolete]\\n    old\\n'; "
                                "i=$((i+1)); done;"
                                "printf '\\033[1;31merror:\\033[0m w.asm(9):\\n    caf\\351\\n';"
                                "printf 'error: w.asm(0):\\n    zero\\n'"}),
                      kProgress);
    Save(client, p.dir / "w.asm");
    Said said = UntilBuilt(client, 60);
    const Json &list = said.diagnostics[Uri(p.dir / "w.asm")];
    ASSERT_EQ(list.size(), 10000u);
    EXPECT_EQ(list[0]["range"], Json({{"start", {{"line", 0}, {"character", 2}}}, {"end", {{"line", 0}, {"character", 5}}}}));
    EXPECT_EQ(list[0]["code"], "obsolete");
    ASSERT_EQ(said.shown.size(), 1u);
    EXPECT_EQ(said.shown[0], "The build gave 7 more diagnostics than the 10000 shown.");

    // The escapes gone, the byte replaced; line 9 of 2 is the last, whose
    // text counts 10 UTF-16 units, from 1 after its tab.
    testenv::WriteFile(p.dir / "w.asm", "  nop\n\tdb \xC3\xA9t\xC3\xA9, 1\n");
    Client few(QUILLMARK_LSP_BIN);
    few.Initialize(p.dir.path(),
                   Settings({"sh", "-c", "printf '\\033[1;31merror:\\033[0m w.asm(9):\\n    caf\\351\\nerror: w.asm(0):\\n    zero\\n'"}),
                   kProgress);
    Save(few, p.dir / "w.asm");
    Said odd = UntilBuilt(few);
    const Json &two = odd.diagnostics[Uri(p.dir / "w.asm")];
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(two[0]["message"], "caf\xEF\xBF\xBD");
    EXPECT_EQ(two[0]["range"], Json({{"start", {{"line", 1}, {"character", 1}}}, {"end", {{"line", 1}, {"character", 10}}}}));
    EXPECT_EQ(two[1]["range"]["start"]["line"], 0);
}

}  // namespace
