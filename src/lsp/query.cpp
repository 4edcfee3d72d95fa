/*
 * Answers one question from the command line by playing a whole language-server session inside the
 * process. RunQuery parses the arguments, settles the file and its folder, then sends the messages
 * in protocol order from initialize to exit. Each goes in through HandleMessage, and what the
 * server sends comes back through the callback into Exchange. The results are read straight after
 * exit without any waiting, so the replies must have arrived by then. Lines and columns count from
 * 1 in the arguments and the output, but from 0 in the messages.
 */
#include "lsp/query.h"

#include <cstring>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "common/readall.h"
#include "lsp/documents.h"
#include "lsp/names.h"
#include "lsp/protocol.h"
#include "lsp/server.h"
#include "lsp/uri.h"
#include "platform/platform.h"

namespace {

constexpr char kUsage[] =
    "usage: quillmark-lsp --query definition|references|name [--stdin] [--folder DIR]\n"
    "                     [--tags-file FILE] [--uses-file FILE] [--name NAME] FILE LINE COLUMN\n"
    "       quillmark-lsp --query names [--folder DIR] [--tags-file FILE] FILE\n";

struct QueryArgs {
    std::string kind, file, folder, tagsFile, usesFile, name;
    bool fromStdin = false;
    long line = 0, column = 0;
};

// Takes decimal text only as a whole: *text rules out the empty string, and !*end a tail, so 12
// passes while 12a and 0 do not. *value is written even when the result is false.
bool ParseNumber(const char *text, long *value)
{
    char *end = nullptr;
    *value = strtol(text, &end, 10);
    return *text && !*end && *value >= 1;
}

// "" when the arguments are good, else what is wrong.
std::string ParseArgs(int argc, char **argv, QueryArgs *q)
{
    std::vector<std::string> rest;
    for (int i = 0; i < argc; ++i) {
        std::string a = argv[i];
        // Takes the next argument as the option's value and moves i past it, so the loop does not
        // read it again. The value is not looked at: after --name, even --stdin is a name.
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
            // Two dashes mark an option; a word with a single dash goes to rest like a file name.
            return "unknown option " + a;
        } else {
            // Options may stand before, between or after these words, since only the order within
            // rest counts.
            rest.push_back(a);
        }
    }
    if (rest.empty())
        return "a kind of query is needed";
    q->kind = rest[0];
    if (q->kind != "definition" && q->kind != "references" && q->kind != "name" && q->kind != "names")
        return "no such query: " + q->kind;
    // Every name asks about no position.
    if (q->kind == "names") {
        if (rest.size() != 2)
            return "a file is needed";
        q->file = rest[1];
        // RunQuery subtracts 1 from both for every kind of query, so 1 and 1 go out as 0 and 0.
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

std::string Absolute(const std::string &path)
{
    // Where backslashes separate, a colon in second place (C:) marks a whole path too. Anything
    // else is taken from the current folder.
    if (!path.empty() && (path[0] == '/' || (kBackslashSeparates && path.size() > 1 && path[1] == ':')))
        return NormalPath(path);
    return NormalPath(JoinPath(RealPath("."), path));
}

bool IsFile(const std::string &path)
{
    int64_t mtime, size;
    return FileStamp(path.c_str(), &mtime, &size);
}

// The folder that serves file: the innermost one above it that holds the
// tags file, as an editor opened at a project's root would; else the
// file's own folder.
std::string FolderFor(const std::string &file, const std::string &tagsFile)
{
    const std::string name = tagsFile.empty() ? "tags" : tagsFile;
    for (std::string folder = FolderOf(file); !folder.empty(); folder = FolderOf(folder)) {
        if (IsFile(JoinPath(folder, name)))
            return folder;
        // A root may be its own folder; without this test the loop would look there for ever.
        if (FolderOf(folder) == folder)
            break;
    }
    return FolderOf(file);
}

// A path as grep prints it: below the current folder relative to it, else
// whole.
std::string Shown(const std::string &path)
{
    const std::string here = NormalPath(RealPath("."));
    // The slash test keeps a sibling apart: from /w/game, /w/game/src/a.asm becomes src/a.asm, but
    // /w/gamedata/a.asm stays whole. The size test comes first, so the index is in range and
    // something is left after the slash.
    if (!here.empty() && path.size() > here.size() + 1 && path.compare(0, here.size(), here) == 0 &&
        path[here.size()] == '/')
        return path.substr(here.size() + 1);
    return path;
}

// The session's answers, by request id, and what it logged as an error or
// a warning.
struct Exchange {
    std::map<int, Json> answers;
    std::vector<std::string> problems;
    // Only requests use up a number: initialize gets 1, the query 2 and shutdown 3.
    int nextId = 1;

    void Send(const std::string &method, const Json &params, bool request)
    {
        Json message = {{"jsonrpc", "2.0"}, {"method", method}, {"params", params}};
        if (request)
            message["id"] = nextId++;
        HandleMessage(message.dump());
    }
    void Receive(const std::string &body)
    {
        // With exceptions turned off, text that is no JSON gives a discarded value instead of a
        // throw.
        Json message = Json::parse(body, nullptr, false);
        const Json *id = Member(message, "id");
        // An error answer carries the id as well, so it is kept here and RunQuery tells the two
        // apart.
        if (id && id->is_number_integer()) {
            answers[id->get<int>()] = message;
        } else if (StringMember(message, "method") == "window/logMessage") {
            const Json *params = Member(message, "params");
            const Json *type = params ? Member(*params, "type") : nullptr;
            // The protocol numbers errors 1 and warnings 2; information and plain log lines have
            // higher numbers and are dropped.
            if (type && type->is_number_integer() && type->get<int>() <= 2)
                problems.push_back(StringMember(*params, "message"));
        }
    }
};

// The texts of the files that the answer names, read once.
class Texts {
public:
    // Keeps the pointer, not a copy, so the buffer must outlive this object; null means that there
    // is none.
    Texts(const std::string &file, const std::string *buffer) : file_(file), buffer_(buffer) {}
    // The view points into the cached text. Entries of a std::map do not move, so earlier views
    // stay good when more files are added.
    std::string_view Line(const std::string &path, size_t line)
    {
        auto [at, added] = texts_.try_emplace(path);
        if (added) {
            // The buffer stands in for the file on disk, so that line numbers fit the text the
            // server was given. A file that cannot be opened stays cached as empty text and is not
            // tried again.
            if (buffer_ && path == file_) {
                at->second.text = *buffer_;
            } else if (FILE *f = OpenForReading(path.c_str())) {
                ReadAll(f, &at->second.text);
                fclose(f);
            }
            at->second.starts = LineStarts(at->second.text);
        }
        return TextLine(at->second.text, at->second.starts, line);
    }

private:
    struct Text {
        std::string text;
        std::vector<size_t> starts;
    };
    std::string file_;
    const std::string *buffer_;
    std::map<std::string, Text> texts_;
};

// The byte column (from 0) of the first name in line that the word asked
// about stands for: itself, or a local .x written as .x or Scope.x; 0 for
// none, the line's start.
size_t ColumnOf(std::string_view line, const std::string &word)
{
    const size_t dot = word.rfind('.');
    // Main.loop gives .loop, which matches .loop and Main.loop in the line, and any other scope's
    // .loop too. A word without a dot leaves this empty and must match a name exactly.
    const std::string local = dot == std::string::npos ? "" : word.substr(dot);
    for (size_t i = 0; i < line.size();) {
        size_t start, end;
        if (!IsNameChar(line[i]) || !NameAt(line, i, &start, &end) || start != i) {
            ++i;
            continue;
        }
        std::string_view name = line.substr(start, end - start);
        if (name == word || (!local.empty() && name.size() >= local.size() &&
                             name.compare(name.size() - local.size(), local.size(), local) == 0))
            return start;
        i = end;
    }
    return 0;
}

}  // namespace

// Returns 0 when the query was answered, even with nothing found, and 2 for bad arguments, an
// unreadable buffer or an error answer.
int RunQuery(int argc, char **argv, FILE *in, FILE *out, FILE *err)
{
    QueryArgs q;
    if (std::string bad = ParseArgs(argc, argv, &q); !bad.empty()) {
        fprintf(err, "quillmark-lsp: %s\n%s", bad.c_str(), kUsage);
        return 2;
    }
    const std::string file = Absolute(q.file);
    std::string buffer;
    if (q.fromStdin && !ReadAll(in, &buffer)) {
        fprintf(err, "quillmark-lsp: cannot read the buffer from standard input\n");
        return 2;
    }
    const std::string folder = q.folder.empty() ? FolderFor(file, q.tagsFile) : Absolute(q.folder);

    Exchange ex;
    // The callback holds ex by reference, so ex has to live as long as the session can still send.
    StartSession([&ex](const std::string &body) { ex.Receive(body); });
    Json options = Json::object();
    if (!q.tagsFile.empty())
        options["tagsFile"] = q.tagsFile;
    if (!q.usesFile.empty())
        options["usesFile"] = q.usesFile;
    // Offering utf-8 as the position encoding makes a character a byte offset, the same unit that
    // NameAt and ColumnOf work in here.
    ex.Send("initialize",
            {{"processId", nullptr},
             {"rootUri", UriFromPath(folder)},
             {"workspaceFolders", {{{"uri", UriFromPath(folder)}, {"name", "folder"}}}},
             {"initializationOptions", {{"quillmark", options}}},
             {"capabilities", {{"general", {{"positionEncodings", {"utf-8"}}}}}}},
            true);
    ex.Send("initialized", Json::object(), false);
    auto open = [&ex](const std::string &uri, const std::string &text) {
        ex.Send("textDocument/didOpen",
                {{"textDocument", {{"uri", uri}, {"languageId", "rgbds"}, {"version", 1}, {"text", text}}}}, false);
    };
    std::string uri = UriFromPath(file);
    // Without --stdin the file is not opened in the session; the request just names its URI.
    if (q.fromStdin)
        open(uri, buffer);
    Json position = {{"textDocument", {{"uri", uri}}},
                     {"position", {{"line", q.line - 1}, {"character", q.column - 1}}}};
    // A name asked about by itself: the only text of a document that is no
    // file, so that no search finds it there, and no line gives it a scope.
    if (!q.name.empty()) {
        uri = "untitled:quillmark-query";
        open(uri, q.name);
        position = {{"textDocument", {{"uri", uri}}}, {"position", {{"line", 0}, {"character", 0}}}};
    }
    const std::string method = q.kind == "definition"   ? "textDocument/definition"
                               : q.kind == "references" ? "textDocument/references"
                               : q.kind == "name"       ? "quillmark/names"
                                                        : "quillmark/allNames";
    // Added after the position may have been replaced for --name, so it lands on the one that is
    // sent.
    if (q.kind == "references")
        position["context"] = {{"includeDeclaration", false}};
    // Has to be read before Send, which moves nextId on.
    const int id = ex.nextId;
    ex.Send(method, position, true);
    ex.Send("shutdown", nullptr, true);
    ex.Send("exit", nullptr, false);

    // These go to the error stream only and leave the exit status alone.
    for (const std::string &problem : ex.problems)
        fprintf(err, "%s\n", problem.c_str());
    const Json &answer = ex.answers[id];
    if (const Json *error = Member(answer, "error")) {
        fprintf(err, "quillmark-lsp: %s\n", StringMember(*error, "message").c_str());
        return 2;
    }
    const Json *result = Member(answer, "result");
    if (q.kind == "name" && result && result->is_object()) {
        // The name as written and as read, then the tags' names it
        // stands for.
        fprintf(out, "%s\n%s\n", StringMember(*result, "written").c_str(), StringMember(*result, "name").c_str());
        if (const Json *tags = Member(*result, "tags"); tags && tags->is_array())
            for (const Json &name : *tags)
                if (name.is_string())
                    fprintf(out, "%s\n", name.get<std::string>().c_str());
        return 0;
    }
    // A null result means that nothing was found, which prints nothing and is no failure.
    if (!result || !result->is_array())
        return 0;
    if (q.kind == "names") {
        for (const Json &name : *result)
            if (name.is_string())
                fprintf(out, "%s\n", name.get<std::string>().c_str());
        return 0;
    }
    // The word asked about, for the column of each place.
    Texts texts(file, q.fromStdin ? &buffer : nullptr);
    std::string word = q.name;
    // If no name stands at the position, word stays empty, matches nothing, and the places are
    // printed with column 1.
    if (word.empty()) {
        std::string_view line = texts.Line(file, static_cast<size_t>(q.line - 1));
        size_t start, end;
        if (NameAt(line, static_cast<size_t>(q.column - 1), &start, &end))
            word = std::string(line.substr(start, end - start));
    }
    for (const Json &location : *result) {
        const std::string path = PathFromUri(StringMember(location, "uri"));
        const Json *range = Member(location, "range");
        const Json *start = range ? Member(*range, "start") : nullptr;
        const Json *line = start ? Member(*start, "line") : nullptr;
        // The JSON parser stores a number without a minus sign as unsigned, so this passes
        // ordinary lines and skips negative ones.
        if (path.empty() || !line || !line->is_number_unsigned())
            continue;
        const auto l = line->get<size_t>();
        std::string_view text = texts.Line(path, l);
        // The column is searched for in the line, not taken from the range. For Main.loop, index
        // 11 holding "    jr .loop" prints as 12:8. The view has no terminator, hence the length
        // given to %.*s.
        fprintf(out, "%s:%zu:%zu:%.*s\n", Shown(path).c_str(), l + 1, ColumnOf(text, word) + 1,
                static_cast<int>(text.size()), text.data());
    }
    return 0;
}
