// Times quillmark-lsp as an editor uses it, on a tags file and a uses file
// of a large project's size (75,000 and 100,000 lines, over 400 source
// files, shaped like a disassembly's with -r -m -u), and 3,000 source files
// of 8.4 MB in all that Find References searches:
//
//   lspbench SERVER [RUNS]     (default 51 runs of each request)
//   lspbench --write DIR       (only writes the files, for bench/editors.sh)
//
// It writes the files to a fresh folder, starts the server on it over
// pipes, and prints the time from sending initialize to the answer of the
// first definition request (the tags file is read on that first request,
// the uses file on the first that needs it), the
// time of the first references request (which reads and indexes every
// source), the median of RUNS of each request, and the server's peak
// resident memory. Then it renames in another project, of 3,000 sources
// of 8.8 MB whose tags and uses files agree with them (a rename checks
// that they do): the first prepareRename, and the medians, and the call
// hierarchy of its labels. The first project also has rgblink's symbol
// file of 60,000 lines, for the address queries and the hover's addresses.
#include <poll.h>
#include <sys/stat.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

using Json = nlohmann::json;
using Clock = std::chrono::steady_clock;

namespace {

int toServer = -1, fromServer = -1;
std::string pending;

void Send(const Json &message)
{
    std::string body = message.dump();
    std::string frame = "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    for (size_t at = 0; at < frame.size();) {
        ssize_t n = write(toServer, frame.data() + at, frame.size() - at);
        if (n <= 0) {
            fprintf(stderr, "lspbench: the server took no more input\n");
            exit(1);
        }
        at += static_cast<size_t>(n);
    }
}

// The body of the next message, once all of it has arrived.
std::string Receive()
{
    for (;;) {
        size_t end = pending.find("\r\n\r\n");
        if (end != std::string::npos) {
            size_t length = std::stoul(pending.substr(pending.find(':') + 1));
            if (pending.size() >= end + 4 + length) {
                std::string body = pending.substr(end + 4, length);
                pending.erase(0, end + 4 + length);
                return body;
            }
        }
        char chunk[1 << 16];
        ssize_t n = read(fromServer, chunk, sizeof chunk);
        if (n <= 0) {
            fprintf(stderr, "lspbench: the server ended\n");
            exit(1);
        }
        pending.append(chunk, static_cast<size_t>(n));
    }
}

int nextId = 1;

// Sends a request and waits for its answer; *ms is the time until all of
// the answer has arrived (the client's own parsing of it is not counted:
// editors parse JSON much faster than this tool's library).
Json Request(const std::string &method, const Json &params, double *ms = nullptr)
{
    const int id = nextId++;
    const auto start = Clock::now();
    Send({{"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", params}});
    const std::string idField = "\"id\":" + std::to_string(id) + ",";
    for (;;) {
        std::string body = Receive();
        // The server writes "id" before the result, near the start; an
        // error's after its message.
        if (body.substr(0, 48).find(idField) == std::string::npos &&
            (body.compare(0, 9, "{\"error\":") != 0 || body.find(idField) == std::string::npos))
            continue;
        if (ms)
            *ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        return Json::parse(body);
    }
}

std::string Pad(int n, int width)
{
    std::string s = std::to_string(n);
    return std::string(width > static_cast<int>(s.size()) ? width - s.size() : 0, '0') + s;
}

// 75,000 tags: two thirds global labels, a third Scope.local labels under
// sixteen common local names (so .loop stands in 1,500 scopes, as in a
// large disassembly), a few variables; 100,000 uses of them, a few names
// used hundreds of times.
void WriteFiles(const std::string &dir, std::vector<std::string> *globals)
{
    std::ofstream tags(dir + "/tags"), uses(dir + "/uses");
    std::vector<std::string> lines, useLines;
    std::string scope = "Start";
    for (int i = 0; static_cast<int>(lines.size()) < 75000; ++i) {
        std::string file = "src/file_" + Pad(i % 400, 3) + ".asm";
        static const char *const kLocals[] = {".loop", ".done", ".next", ".skip", ".ok",    ".end",  ".found", ".no",
                                              ".copy", ".wait", ".ret",  ".fail", ".quit", ".sub", ".add",   ".x"};
        if (i % 3 == 0) {
            lines.push_back(scope + kLocals[(i / 3) % 16] + "\t" + file + "\t" + std::to_string(i + 1) + ";\"\tf");
        } else {
            scope = "Func_" + Pad(i, 5);
            globals->push_back(scope);
            lines.push_back(scope + "\t" + file + "\t" + std::to_string(i) + ";\"\t" + (i % 7 ? "f" : "v"));
        }
    }
    for (size_t i = 0; useLines.size() < 100000; ++i) {
        const std::string &name = (*globals)[i % globals->size()];
        int count = i % 1000 == 7 ? 300 : 1 + (i % 10 < 3);
        for (int k = 0; k < count && useLines.size() < 100000; ++k)
            useLines.push_back(name + "\tsrc/file_" + Pad(static_cast<int>((i * 31 + k) % 400), 3) + ".asm\t" +
                               std::to_string(1 + (i * 7 + k * 13) % 9000) + ";\"\tr");
    }
    std::sort(lines.begin(), lines.end());
    std::sort(useLines.begin(), useLines.end());
    for (const auto &l : lines)
        tags << l << '\n';
    for (const auto &l : useLines)
        uses << l << '\n';
}

// 3,000 sources of about 2,800 bytes: labels with a .loop under them (of
// the names that the tags give a .loop), calls of the tags' names, jumps
// to the .loop, comments.
void WriteSources(const std::string &dir, const std::vector<std::string> &globals)
{
    mkdir((dir + "/src").c_str(), 0755);
    std::vector<std::string> loops;
    std::ifstream tags(dir + "/tags");
    for (std::string line; std::getline(tags, line);)
        if (line.find(".loop\t") != std::string::npos)
            loops.push_back(line.substr(0, line.find('.')));
    size_t next = 0, nextLoop = 0;
    for (int f = 0; f < 3000; ++f) {
        std::ofstream out(dir + "/src/file_" + Pad(f, 3) + ".asm");
        for (int l = 0; l < 100; ++l) {
            const std::string &name = globals[next++ % globals.size()];
            if (l % 20 == 0)
                out << loops[nextLoop++ % loops.size()] << ":\n.loop\n";
            else if (l % 5 == 0)
                out << "    jr nz, .loop ; again\n";
            else
                out << "    call " << name << " ; a call\n";
        }
    }
}

// rgblink's symbol file of 60,000 lines for the tags' names: 45,000 global
// labels and 15,000 of their locals, 64 bytes apart, through ROM0 and the
// ROMX banks, as a large ROM's.
void WriteSymFile(const std::string &dir, const std::vector<std::string> &globals)
{
    std::ofstream sym(dir + "/game.sym");
    sym << "; File generated by rgblink\n";
    static const char *const kLocals[] = {".loop", ".done", ".next"};
    uint32_t offset = 0x150;
    for (size_t i = 0; i < 60000; ++i) {
        const std::string name = i % 4 == 3 ? globals[i / 4 * 3] + kLocals[i % 3] : globals[i - i / 4];
        const uint32_t bank = offset / 0x4000, address = bank ? 0x4000 + offset % 0x4000 : offset;
        char line[96];
        snprintf(line, sizeof line, "%02x:%04x ", bank, address);
        sym << line << name << '\n';
        offset += 64;
    }
}

// 3,000 sources of 100 lines, 8.8 MB in all: five labels each with a
// .loop, backward jumps to it, and calls, one in each file of Func_00007;
// the tags and uses files that the assembler would give them.
void WriteRenameProject(const std::string &dir)
{
    mkdir((dir + "/src").c_str(), 0755);
    std::vector<std::string> tags, uses;
    int label = 0;
    for (int f = 0; f < 3000; ++f) {
        const std::string file = "src/file_" + Pad(f, 4) + ".asm";
        std::ofstream out(dir + "/" + file);
        std::string scope;
        for (int l = 0; l < 100; ++l) {
            const std::string at = "\t" + file + "\t" + std::to_string(l + 1) + ";\"\t";
            if (l % 20 == 0) {
                scope = "Func_" + Pad(label++, 5);
                out << scope << ":\n";
                tags.push_back(scope + at + "f");
            } else if (l % 20 == 1) {
                out << ".loop\n";
                tags.push_back(scope + ".loop" + at + "f");
            } else if (l % 5 == 0) {
                out << "    jr nz, .loop ; again\n";
            } else {
                const std::string callee = l == 7 ? "Func_00007" : "Func_" + Pad(((f * 100 + l) * 7919) % 15000, 5);
                out << "    call " << callee << " ; a call here\n";
                uses.push_back(callee + at + "r");
            }
        }
    }
    std::sort(tags.begin(), tags.end());
    std::sort(uses.begin(), uses.end());
    std::ofstream tagsFile(dir + "/tags"), usesFile(dir + "/uses");
    for (const auto &l : tags)
        tagsFile << l << '\n';
    for (const auto &l : uses)
        usesFile << l << '\n';
}

double Ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

// Starts the server over two pipes.
pid_t StartServer(const char *server)
{
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0)
        exit(1);
    pid_t pid = fork();
    if (pid == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        close(in[1]);
        close(out[0]);
        execl(server, server, static_cast<char *>(nullptr));
        _exit(127);
    }
    close(in[0]);
    close(out[1]);
    toServer = in[1];
    fromServer = out[0];
    pending.clear();
    return pid;
}

void StopServer(pid_t pid)
{
    Request("shutdown", nullptr);
    Send({{"jsonrpc", "2.0"}, {"method", "exit"}});
    int st;
    waitpid(pid, &st, 0);
    close(toServer);
    close(fromServer);
}

// The rename project in a fresh folder, and a fresh server initialized on
// it.
pid_t StartOnRenameProject(const char *server, std::string *dir)
{
    char tmpl[] = "/tmp/lspbench-XXXXXX";
    *dir = mkdtemp(tmpl);
    WriteRenameProject(*dir);
    const pid_t pid = StartServer(server);
    Request("initialize", {{"rootUri", "file://" + *dir}, {"capabilities", Json::object()}});
    Send({{"jsonrpc", "2.0"}, {"method", "initialized"}, {"params", Json::object()}});
    return pid;
}

// The rename project in a fresh server: the first prepareRename (the tags,
// uses and sources read), then the median of runs of each request.
void TimeRenames(const char *server, int runs)
{
    std::string dir;
    const pid_t pid = StartOnRenameProject(server, &dir);
    auto at = [&](int file, int line, int character, const char *newName = nullptr) {
        Json p = {{"textDocument", {{"uri", "file://" + dir + "/src/file_" + Pad(file, 4) + ".asm"}}},
                  {"position", {{"line", line}, {"character", character}}}};
        if (newName)
            p["newName"] = newName;
        return p;
    };
    struct Case {
        const char *what;
        std::string method;
        Json params;
    } cases[] = {
        // file_0000.asm:4 calls a name with a few uses; line 8 calls Func_00007.
        {"prepareRename (a few uses)", "textDocument/prepareRename", at(0, 3, 10)},
        {"rename (a few uses)", "textDocument/rename", at(0, 3, 10, "Renamed_Name")},
        {"prepareRename (3,000 uses in 3,000 files)", "textDocument/prepareRename", at(0, 7, 10)},
        {"rename (3,000 uses in 3,000 files)", "textDocument/rename", at(0, 7, 10, "Renamed_Name")},
        {"prepareRename of .loop in its scope", "textDocument/prepareRename", at(0, 5, 12)},
        {"rename of .loop in its scope", "textDocument/rename", at(0, 5, 12, ".again")},
    };
    bool first = true;
    for (const Case &c : cases) {
        std::vector<double> times;
        size_t edits = 0;
        for (int r = 0; r < runs + (first ? 1 : 0); ++r) {
            double ms;
            Json answer = Request(c.method, c.params, &ms);
            if (!answer.contains("result") || answer["result"].is_null()) {
                fprintf(stderr, "lspbench: %s was refused: %s\n", c.what, answer.dump().c_str());
                exit(1);
            }
            if (first) {
                printf("the first prepareRename (the tags, uses and sources read): %.1f ms\n", ms);
                first = false;
                continue;
            }
            times.push_back(ms);
            edits = 0;
            if (answer["result"].contains("changes"))
                for (const auto &[uri, list] : answer["result"]["changes"].items())
                    edits += list.size();
        }
        std::sort(times.begin(), times.end());
        printf("%-42s median %7.3f ms", c.what, times[times.size() / 2]);
        if (edits)
            printf(" (%zu edits)", edits);
        printf("\n");
    }
    StopServer(pid);
    std::system(("rm -rf " + dir).c_str());
}

// The call hierarchy in the rename project, in a fresh server, after the
// first references request (which reads every source): Func_00007's 3,000
// callers in 3,000 files, and what Func_00000's body calls.
void TimeCalls(const char *server, int runs)
{
    std::string dir;
    const pid_t pid = StartOnRenameProject(server, &dir);
    auto at = [&](int file, int line, int character) {
        return Json{{"textDocument", {{"uri", "file://" + dir + "/src/file_" + Pad(file, 4) + ".asm"}}},
                    {"position", {{"line", line}, {"character", character}}}};
    };
    double firstRefs;
    Json refs = at(0, 7, 10);
    refs["context"] = {{"includeDeclaration", false}};
    Request("textDocument/references", refs, &firstRefs);
    printf("call hierarchy: the first references (the tags, uses and sources read): %.1f ms\n", firstRefs);
    const Json called = Request("textDocument/prepareCallHierarchy", at(0, 7, 10))["result"];
    const Json calling = Request("textDocument/prepareCallHierarchy", at(0, 0, 2))["result"];
    if (!called.is_array() || called.empty() || !calling.is_array() || calling.empty()) {
        fprintf(stderr, "lspbench: no call hierarchy item\n");
        exit(1);
    }
    const struct {
        const char *what;
        const char *method;
        Json item;
    } calls[] = {
        {"incomingCalls (3,000 callers)", "callHierarchy/incomingCalls", called[0]},
        {"outgoingCalls", "callHierarchy/outgoingCalls", calling[0]},
    };
    for (const auto &c : calls) {
        std::vector<double> times;
        size_t groups = 0;
        for (int r = 0; r < runs; ++r) {
            double ms;
            groups = Request(c.method, {{"item", c.item}}, &ms)["result"].size();
            times.push_back(ms);
        }
        // The first reads each source's labels.
        const double once = times[0];
        std::sort(times.begin(), times.end());
        printf("%-42s first %7.3f ms, median %7.3f ms (%zu groups)\n", c.what, once, times[times.size() / 2], groups);
    }
    StopServer(pid);
    std::system(("rm -rf " + dir).c_str());
}

}  // namespace

// Builds: a build that prints 10,000 warnings, each run timed from the
// moment its last command ends (the time it writes to a file) to the
// arrival of its diagnostics; and a request's median with no build, and
// while a build pours out 2,000,000 lines that its thread reads.
void TimeBuilds(const char *server, int runs)
{
    char tmpl[] = "/tmp/lspbench-XXXXXX";
    const std::string dir = mkdtemp(tmpl);
    {
        std::ofstream w(dir + "/w.asm");
        for (int l = 0; l < 100; ++l)
            w << "Label" << l << ":\n    nop\n";
        std::ofstream out(dir + "/warnings.out");
        for (int i = 0; i < 10000; ++i)
            out << "warning: Use of obsolete thing [-Wobsolete]\n    at w.asm(" << (i % 200) + 1 << ")\n";
        std::ofstream tags(dir + "/tags");
        tags << "Label0\tw.asm\t1;\"\tf\n";
    }
    auto start = [&](const Json &command) {
        const pid_t pid = StartServer(server);
        Request("initialize", {{"rootUri", "file://" + dir},
                               {"capabilities", {{"window", {{"workDoneProgress", true}}}}},
                               {"initializationOptions", {{"quillmark", {{"buildCommand", command}}}}}});
        Send({{"jsonrpc", "2.0"}, {"method", "initialized"}, {"params", Json::object()}});
        return pid;
    };
    auto save = [&] {
        Send({{"jsonrpc", "2.0"},
              {"method", "textDocument/didSave"},
              {"params", {{"textDocument", {{"uri", "file://" + dir + "/w.asm"}}}}}});
    };
    pid_t pid = start({"sh", "-c", "cat warnings.out; date +%s%N > ended"});
    std::vector<double> latencies;
    size_t published = 0;
    for (int r = 0; r < runs; ++r) {
        save();
        std::chrono::system_clock::time_point arrived;
        for (;;) {
            const Json m = Json::parse(Receive());
            const std::string method = m.value("method", "");
            // The progress's token made, as a client makes it: only then
            // does the build's progress begin, and end.
            if (method == "window/workDoneProgress/create") {
                Send({{"jsonrpc", "2.0"}, {"id", m["id"]}, {"result", nullptr}});
            } else if (method == "textDocument/publishDiagnostics") {
                arrived = std::chrono::system_clock::now();
                published = m["params"]["diagnostics"].size();
            } else if (method == "$/progress" && m["params"]["value"]["kind"] == "end") {
                break;
            }
        }
        std::ifstream ended(dir + "/ended");
        long long ns = 0;
        ended >> ns;
        const auto end = std::chrono::system_clock::time_point(std::chrono::nanoseconds(ns));
        latencies.push_back(std::chrono::duration<double, std::milli>(arrived - end).count());
    }
    std::sort(latencies.begin(), latencies.end());
    printf("a build of 10,000 warnings: its end to its diagnostics, median %.1f ms, at most %.1f ms (%zu published)\n",
           latencies[latencies.size() / 2], latencies.back(), published);
    StopServer(pid);

    pid = start({"sh", "-c", "yes 'warning: w.asm(1): [-Wobsolete]' | head -n 2000000"});
    auto median = [&](const char *what) {
        std::vector<double> times;
        for (int r = 0; r < runs; ++r) {
            double ms;
            Request("workspace/symbol", {{"query", "label0"}}, &ms);
            times.push_back(ms);
        }
        std::sort(times.begin(), times.end());
        printf("workspace/symbol %-38s median %7.3f ms\n", what, times[times.size() / 2]);
    };
    median("with no build");
    save();
    median("while a build prints 2,000,000 lines");
    StopServer(pid);
    std::system(("rm -rf " + dir).c_str());
}

int main(int argc, char **argv)
{
    if (argc < 2) {
        fprintf(stderr, "usage: lspbench SERVER [RUNS] | lspbench --write DIR\n");
        return 2;
    }
    // The same project for the editors' own benchmarks (bench/editors.sh).
    if (std::string(argv[1]) == "--write" && argc > 2) {
        std::vector<std::string> names;
        mkdir(argv[2], 0755);
        WriteFiles(argv[2], &names);
        WriteSources(argv[2], names);
        return 0;
    }
    const int runs = argc > 2 ? atoi(argv[2]) : 51;
    char tmpl[] = "/tmp/lspbench-XXXXXX";
    const std::string dir = mkdtemp(tmpl);
    std::vector<std::string> globals;
    WriteFiles(dir, &globals);
    WriteSources(dir, globals);
    WriteSymFile(dir, globals);
    // As a build leaves them: the tags and uses files newer than the
    // sources (a source newer than its tags is read from its text alone).
    for (const char *f : {"/tags", "/uses"})
        std::filesystem::last_write_time(dir + f, std::filesystem::file_time_type::clock::now() +
                                                      std::chrono::seconds(1));
    // The document the requests are made in: a few thousand lines of
    // calls, as a large source file has.
    std::string text;
    for (int i = 0; i < 3000; ++i)
        text += (i % 50 == 0 ? globals[static_cast<size_t>(i)] + ":\n" : "    call " + globals[static_cast<size_t>(i)] + "\n");
    text += "    jr .loop\n    call Func_\n";
    const std::string uri = "file://" + dir + "/src/file_000.asm";

    pid_t pid = StartServer(argv[1]);

    auto position = [&](int line, int character) {
        return Json{{"textDocument", {{"uri", uri}}}, {"position", {{"line", line}, {"character", character}}}};
    };
    const auto start = Clock::now();
    Request("initialize", {{"rootUri", "file://" + dir}, {"capabilities", Json::object()}});
    Send({{"jsonrpc", "2.0"}, {"method", "initialized"}, {"params", Json::object()}});
    Send({{"jsonrpc", "2.0"}, {"method", "textDocument/didOpen"},
          {"params", {{"textDocument", {{"uri", uri}, {"languageId", "asm"}, {"version", 1}, {"text", text}}}}}});
    Json first = Request("textDocument/definition", position(1, 10));
    const double toFirst = Ms(Clock::now() - start);
    if (first["result"].empty()) {
        fprintf(stderr, "lspbench: the first definition found nothing\n");
        return 1;
    }
    printf("tags 75000 lines, uses 100000 lines, in %s\n", dir.c_str());
    printf("initialize to the first definition: %.1f ms\n", toFirst);
    Json firstRefs = position(7, 10);
    firstRefs["context"] = {{"includeDeclaration", false}};
    double refsMs;
    Json found = Request("textDocument/references", firstRefs, &refsMs);
    printf("the first references (every source read): %.1f ms (%zu places)\n", refsMs, found["result"].size());
    double symMs;
    Json at = Request("workspace/symbol", {{"query", "12:6789"}}, &symMs);
    printf("the first address query (game.sym, 60000 lines, read): %.1f ms (%s)\n", symMs,
           at["result"].empty() ? "no label" : at["result"][0]["name"].get<std::string>().c_str());

    Json withDecl = position(7, 10);
    withDecl["context"] = {{"includeDeclaration", true}};
    struct Case {
        const char *what;
        std::string method;
        Json params;
    } cases[] = {
        {"definition", "textDocument/definition", position(1, 10)},
        {"definition of .loop (every Other.loop)", "textDocument/definition", position(3000, 8)},
        {"references (300 uses)", "textDocument/references", withDecl},
        {"references of .loop in its scope", "textDocument/references", position(3000, 8)},
        {"documentHighlight", "textDocument/documentHighlight", position(7, 10)},
        {"hover", "textDocument/hover", position(8, 10)},
        {"workspace/symbol \"func_0001\"", "workspace/symbol", {{"query", "func_0001"}}},
        {"workspace/symbol \"zzz\" (nothing)", "workspace/symbol", {{"query", "zzz"}}},
        {"documentSymbol", "textDocument/documentSymbol", {{"textDocument", {{"uri", uri}}}}},
        {"completion \"Func_\" (200 of them)", "textDocument/completion", position(3001, 14)},
        {"workspace/symbol \"12:6789\" (an address)", "workspace/symbol", {{"query", "12:6789"}}},
        {"hover with its address", "textDocument/hover", position(0, 3)},
    };
    for (const Case &c : cases) {
        std::vector<double> times;
        size_t results = 0;
        for (int r = 0; r < runs; ++r) {
            double ms;
            Json answer = Request(c.method, c.params, &ms);
            times.push_back(ms);
            const Json &result = answer["result"];
            results = result.is_array() ? result.size() : result.is_object() && result.contains("items") ? result["items"].size() : !result.is_null();
        }
        std::sort(times.begin(), times.end());
        printf("%-40s median %7.3f ms (%zu results)\n", c.what, times[times.size() / 2], results);
    }
    long peak = -1;
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.compare(0, 6, "VmHWM:") == 0)
            peak = atol(line.c_str() + 6);
    printf("peak resident memory: %.1f MB\n", peak / 1024.0);
    StopServer(pid);
    std::system(("rm -rf " + dir).c_str());
    TimeRenames(argv[1], runs);
    TimeCalls(argv[1], runs);
    TimeBuilds(argv[1], runs);
    return 0;
}
