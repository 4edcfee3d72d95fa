/*
 * Turns one command line into a short language-server session inside this process and prints the
 * answer as lines. The arguments are parsed and the serving folder found, then initialize, an
 * optional open buffer, the query, shutdown and exit go to a Server as JSON text. The server calls
 * back into the same Exchange while it handles each message, so a request's answer is stored by id
 * before the next message is sent. Nothing is printed to the output until the session has ended.
 */
#include "lsp/protocol/query.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "common/readall.h"
#include "lsp/protocol/json.h"
#include "lsp/protocol/server.h"
#include "lsp/workspace/disk.h"
#include "lsp/workspace/uri.h"

namespace {

constexpr char kUsage[] =
    "usage: quillmark-lsp --query definition|references|callers|callees|name [--stdin]\n"
    "                     [--folder DIR] [--tags-file FILE] [--uses-file FILE] [--name NAME]\n"
    "                     FILE LINE COLUMN\n"
    "       quillmark-lsp --query names [--folder DIR] [--tags-file FILE] FILE\n"
    "       quillmark-lsp --query address [--folder DIR] [--tags-file FILE] FILE ADDRESS\n";

struct QueryArgs {
    std::string kind, file, folder, tagsFile, usesFile, name, address;
    bool fromStdin = false;
    long line = 0, column = 0;
};

bool ParseNumber(const char *text, long *value)
{
    // strtol leaves end at the first character it did not take, so "12" passes, while "12x" fails
    // on *end, "" on *text and "0" on the lower bound.
    char *end = nullptr;
    *value = strtol(text, &end, 10);
    return *text && !*end && *value >= 1;
}

// "" when the arguments are good, else what is wrong.
std::string ParseArgs(int argc, char **argv, QueryArgs *q)
{
    std::vector<std::string> rest;
    // Options may stand before, between or after the plain arguments: those gather in rest in
    // their order, and their number is checked per kind once the loop is done.
    for (int i = 0; i < argc; ++i) {
        std::string a = argv[i];
        // Takes the argument after the option and moves i past it, so the loop does not read the
        // value as an argument of its own. False when the option came last.
        auto value = [&](std::string *into) {
            if (i + 1 >= argc)
                return false;
            *into = argv[++i];
            return true;
        };
        if (a == "--stdin") {
            q->fromStdin = true;
        } else if (a == "--folder" || a == "--tags-file" || a == "--uses-file" || a == "--name") {
            std::string *into = a == "--folder"      ? &q->folder
                                : a == "--tags-file" ? &q->tagsFile
                                : a == "--uses-file" ? &q->usesFile
                                                     : &q->name;
            if (!value(into))
                return a + " needs a value";
        } else if (a.rfind("--", 0) == 0) {
            return "unknown option " + a;
        } else {
            rest.push_back(a);
        }
    }
    if (rest.empty())
        return "a kind of query is needed";
    q->kind = rest[0];
    static const char *const kKinds[] = {"definition", "references", "callers", "callees",
                                         "name",       "names",      "address"};
    if (std::find(std::begin(kKinds), std::end(kKinds), q->kind) == std::end(kKinds))
        return "no such query: " + q->kind;
    // An address is asked about in the folder that holds the file.
    if (q->kind == "address") {
        if (rest.size() != 3)
            return "a file and an address are needed";
        q->file = rest[1];
        q->address = rest[2];
        q->line = q->column = 1;
        return "";
    }
    // Every name asks about no position.
    if (q->kind == "names") {
        if (rest.size() != 2)
            return "a file is needed";
        q->file = rest[1];
        q->line = q->column = 1;
        return "";
    }
    if (rest.size() != 4)
        return "a kind, a file, a line and a column are needed";
    q->file = rest[1];
    if (!ParseNumber(rest[2].c_str(), &q->line) || !ParseNumber(rest[3].c_str(), &q->column))
        return "the line and the column count from 1";
    return "";
}

std::string Absolute(Disk &disk, const std::string &path)
{
    return NormalPath(JoinPath(disk.RealPath("."), path));
}

// The folder that serves file: the innermost one above it that holds the
// tags file, as an editor opened at a project's root would; else the
// file's own folder.
std::string FolderFor(Disk &disk, const std::string &file, const std::string &tagsFile)
{
    const std::string name = tagsFile.empty() ? "tags" : tagsFile;
    int64_t mtime, size;
    // For /p/src/a.asm with the tags file in /p, /p/src is tried first and then /p is returned.
    // Stamp serves only as a test of existence here; the time and size are not used.
    for (std::string folder = FolderOf(file); !folder.empty(); folder = FolderOf(folder)) {
        if (disk.Stamp(JoinPath(folder, name), &mtime, &size))
            return folder;
        // A folder that is its own parent is the top; without this stop the climb would go round
        // it forever.
        if (FolderOf(folder) == folder)
            break;
    }
    return FolderOf(file);
}

// The session's answers, by request id, and what it logged as an error or
// a warning.
struct Exchange {
    // Set after construction, since the server's sink needs the Exchange to exist first. It must
    // be set before the first Send.
    Server *server = nullptr;
    std::map<int, Json> answers;
    std::vector<std::string> problems;
    int nextId = 1;

    void Send(const std::string &method, const Json &params, bool request)
    {
        Json message = {{"jsonrpc", "2.0"}, {"method", method}, {"params", params}};
        if (request)
            message["id"] = nextId++;
        server->HandleMessage(message.dump());
    }
    void Receive(const std::string &body)
    {
        Json message = Json::parse(body, nullptr, false);
        const Json *id = Member(message, "id");
        if (id && id->is_number_integer()) {
            answers[id->get<int>()] = message;
        } else if (StringMember(message, "method") == "window/logMessage") {
            const Json *params = Member(message, "params");
            const Json *type = params ? Member(*params, "type") : nullptr;
            if (type && type->is_number_integer() && type->get<int>() <= 2)
                problems.push_back(StringMember(*params, "message"));
        }
    }
};

}  // namespace

int RunQuery(int argc, char **argv, FILE *in, FILE *out, FILE *err)
{
    QueryArgs q;
    if (std::string bad = ParseArgs(argc, argv, &q); !bad.empty()) {
        fprintf(err, "quillmark-lsp: %s\n%s", bad.c_str(), kUsage);
        return 2;
    }
    RealDisk disk;
    const std::string file = Absolute(disk, q.file);
    std::string buffer;
    if (q.fromStdin && !ReadAll(in, &buffer)) {
        fprintf(err, "quillmark-lsp: cannot read the buffer from standard input\n");
        return 2;
    }
    const std::string folder = q.folder.empty() ? FolderFor(disk, file, q.tagsFile) : Absolute(disk, q.folder);

    Exchange ex;
    Server server([&ex](const std::string &body) { ex.Receive(body); }, disk);
    ex.server = &server;
    // An option that was not given adds no member; with neither, the server's ReadSettings leaves
    // both file settings alone.
    Json options = Json::object();
    if (!q.tagsFile.empty())
        options["tagsFile"] = q.tagsFile;
    if (!q.usesFile.empty())
        options["usesFile"] = q.usesFile;
    // Must come first: the server refuses requests and ignores notifications until it has been
    // initialized. Offering utf-8 makes its positions count bytes, which is how COLUMN is given.
    ex.Send("initialize",
            {{"processId", nullptr},
             {"rootUri", UriFromPath(folder)},
             {"workspaceFolders", {{{"uri", UriFromPath(folder)}, {"name", "folder"}}}},
             {"initializationOptions", {{"quillmark", options}}},
             {"capabilities", {{"general", {{"positionEncodings", {"utf-8"}}}}}}},
            true);
    ex.Send("initialized", Json::object(), false);
    const std::string uri = UriFromPath(file);
    // The buffer is opened before the query so that the question is put against its text as it
    // stands, unsaved edits included.
    if (q.fromStdin)
        ex.Send("textDocument/didOpen",
                {{"textDocument", {{"uri", uri}, {"languageId", "rgbds"}, {"version", 1}, {"text", buffer}}}}, false);
    Json params = {{"kind", q.kind},
                   {"textDocument", {{"uri", uri}}},
                   {"position", {{"line", q.line - 1}, {"character", q.column - 1}}},
                   {"relativeTo", disk.RealPath(".")}};
    if (!q.name.empty())
        params["name"] = q.name;
    if (!q.address.empty())
        params["address"] = q.address;
    // Read before Send moves the counter on: initialize took 1, so the query gets 2.
    const int id = ex.nextId;
    ex.Send("quillmark/query", params, true);
    ex.Send("shutdown", nullptr, true);
    ex.Send("exit", nullptr, false);

    for (const std::string &problem : ex.problems)
        fprintf(err, "%s\n", problem.c_str());
    const Json &answer = ex.answers[id];
    if (const Json *error = Member(answer, "error")) {
        fprintf(err, "quillmark-lsp: %s\n", StringMember(*error, "message").c_str());
        return 2;
    }
    // A result that is not a list, null for one, prints nothing and still counts as answered.
    if (const Json *lines = Member(answer, "result"); lines && lines->is_array())
        for (const Json &line : *lines)
            if (line.is_string())
                fprintf(out, "%s\n", line.get<std::string>().c_str());
    return 0;
}
