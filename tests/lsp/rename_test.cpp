// Rename through quillmark-lsp, in a real project: the shared cases over
// the protocol, and the proof that a rename changes no byte of the program.
// With RGBDS=/path/to/rgbds/ in the environment, each accepted rename is
// applied and the project built again: the ROM must be the same, and the
// .sym file the old one with the names mapped.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "lspclient.h"
#include "process.h"

namespace {

using testlsp::Client;
using testlsp::Json;
using testlsp::Uri;

// The LSP error code RequestFailed: the request was well formed, but the server could not carry it
// out. The tests expect it for a refused rename.
constexpr int kRequestFailed = -32803;
// Stems of the files the project is built from: "main" stands for main.asm and main.o. WriteTags,
// Build and the object comparison all walk this list, so a new object has to be added here to
// reach the tags and the link.
const char *const kObjects[] = {"main", "engine", "data", "wram"};

// One row of the shared table. line counts from 1. refusedBy is empty for an accepted rename,
// "prepare" when prepareRename already refuses, and anything else when only the rename itself
// does. result follows from it: the edited file:line list when accepted, otherwise the exact error
// message.
struct Case {
    std::string what, file;
    int line;
    std::string text, name, newName, refusedBy, result;
};

std::vector<Case> ReadCases()
{
    std::vector<Case> cases;
    for (const auto &f : testlsp::ReadCases(testlsp::EditorsFile("rename_cases.tsv"))) {
        EXPECT_EQ(f.size(), 8u) << f[0];
        if (f.size() == 8)
            cases.push_back({f[0], f[1], std::stoi(f[2]), f[3], f[4], f[5], f[6], f[7]});
    }
    EXPECT_FALSE(cases.empty());
    return cases;
}

// getline drops the line ends, and a final newline adds no empty last line: "a\nb" and "a\nb\n"
// both give two lines. Callers index the result with an LSP line number, or with a file line minus
// 1.
std::vector<std::string> SplitLines(const std::string &text)
{
    std::vector<std::string> lines;
    std::stringstream s(text);
    for (std::string l; std::getline(s, l);)
        lines.push_back(l);
    return lines;
}

// The edits of a WorkspaceEdit (changes, or documentChanges), by URI.
std::map<std::string, Json> EditsByUri(const Json &edit)
{
    std::map<std::string, Json> byUri;
    // Both forms end up as one map from URI to edit list, so Apply and EditedLines need not know
    // which one the client asked for. A second entry for the same URI would replace the first.
    if (edit.contains("documentChanges"))
        for (const Json &change : edit["documentChanges"])
            byUri[change["textDocument"]["uri"]] = change["edits"];
    else
        for (const auto &[uri, edits] : edit["changes"].items())
            byUri[uri] = edits;
    return byUri;
}

// The project in a fresh folder, with the tags and uses files of its
// objects.
class Project {
public:
    Project()
    {
        // The "/." copies the contents of the project folder, not the folder itself, so main.asm
        // lands directly in dir. Each Project has its own copy, which lets a test edit and build
        // without touching the source project.
        auto r = testenv::RunProgram({"/bin/cp", "-r", std::string(RENAME_PROJECT) + "/.", dir.path()}, {});
        EXPECT_EQ(r.status, 0) << r.err;
        WriteTags();
    }

    // Works from the .o files as they are in the folder, not from the sources. After Apply the
    // tags therefore still hold the old names, until Build has made new objects and this is called
    // again.
    void WriteTags() const
    {
        std::vector<std::string> args = {"-r", "-m", "-u", "uses"};
        for (const char *o : kObjects)
            args.push_back(std::string(o) + ".o");
        testenv::RunOptions opts;
        // The object names and the uses file are relative, so the program has to run in the
        // project folder.
        opts.cwd = dir.path();
        auto r = testenv::Run(args, opts);
        EXPECT_EQ(r.status, 0) << r.err;
    }

    std::string At(const std::string &file) const { return dir / file; }
    std::string Text(const std::string &file) const { return testenv::ReadFile(At(file)); }

    Json Position(const std::string &file, int line, const std::string &text) const
    {
        const std::vector<std::string> lines = SplitLines(Text(file));
        const size_t col = lines.at(line - 1).find(text);
        EXPECT_NE(col, std::string::npos) << text << " in " << file << ":" << line;
        return {{"textDocument", {{"uri", Uri(At(file))}}}, {"position", {{"line", line - 1}, {"character", col}}}};
    }

    // Applies a WorkspaceEdit (changes, or documentChanges) to the files.
    void Apply(const Json &edit) const
    {
        for (const auto &[uri, edits] : EditsByUri(edit)) {
            // Only the scheme is cut off and nothing is unescaped, so the path must hold no
            // characters that a URI would escape.
            const std::string path = uri.substr(std::string("file://").size());
            std::vector<std::string> lines = SplitLines(testenv::ReadFile(path));
            std::vector<Json> list(edits.begin(), edits.end());
            // From the last, so that the columns of the others stay.
            std::sort(list.begin(), list.end(), [](const Json &a, const Json &b) {
                const Json &x = a["range"]["start"], &y = b["range"]["start"];
                return std::make_pair(x["line"].get<int>(), x["character"].get<int>()) >
                       std::make_pair(y["line"].get<int>(), y["character"].get<int>());
            });
            for (const Json &e : list) {
                const Json &start = e["range"]["start"], &end = e["range"]["end"];
                // Each edit must stay within one line, since the replacement works on a single
                // string. A failed ASSERT returns from Apply only: this file stays unwritten, and
                // the calling test goes on.
                ASSERT_EQ(start["line"], end["line"]);
                std::string &l = lines.at(start["line"].get<size_t>());
                const size_t from = start["character"], to = end["character"];
                l.replace(from, to - from, e["newText"].get<std::string>());
            }
            // Each line gets its newline back, so a file that lacked a final one would gain it.
            std::string text;
            for (const std::string &l : lines)
                text += l + "\n";
            testenv::WriteFile(path, text);
        }
    }

    // Assembles, links and fixes the project with the RGBDS of rgbds/: the
    // ROM and its .sym file, or "" with a failure.
    bool Build(const std::string &rgbds, std::string *rom, std::string *sym) const
    {
        testenv::RunOptions opts;
        opts.cwd = dir.path();
        // The tool names are appended directly, so rgbds must end in a slash, as Rgbds() ensures.
        // The objects are added below in the order of kObjects, the same for each build, so that
        // two ROMs can be compared byte for byte.
        std::vector<std::string> link = {rgbds + "rgblink", "-o", "game.gb", "-n", "game.sym"};
        for (const char *o : kObjects) {
            auto r = testenv::RunProgram({rgbds + "rgbasm", "-o", std::string(o) + ".o", std::string(o) + ".asm"}, opts);
            EXPECT_EQ(r.status, 0) << r.err;
            // Leaves before rom and sym are written, so they keep what the caller put in them. The
            // checks here are EXPECTs because ASSERT cannot be used in a function that returns a
            // value.
            if (r.status != 0)
                return false;
            link.push_back(std::string(o) + ".o");
        }
        auto r = testenv::RunProgram(link, opts);
        EXPECT_EQ(r.status, 0) << r.err;
        // Runs after the link because it changes game.gb in place: -v writes the header logo and
        // checksums, and -p 0 pads the ROM with zero bytes.
        auto fix = testenv::RunProgram({rgbds + "rgbfix", "-v", "-p", "0", "game.gb"}, opts);
        EXPECT_EQ(fix.status, 0) << fix.err;
        *rom = Text("game.gb");
        *sym = Text("game.sym");
        return r.status == 0 && fix.status == 0;
    }

    // As a member it exists before the constructor body copies the project into it. It is public
    // because the tests hand its path to the server as the root.
    testenv::TempDir dir;
};

// The same WorkspaceEdit for a copy of the project at to.
Json RetargetEdit(const Json &edit, const std::string &from, const std::string &to)
{
    std::string text = edit.dump();
    const std::string a = Uri(from), b = Uri(to);
    for (size_t at = text.find(a); at != std::string::npos; at = text.find(a, at + b.size()))
        text.replace(at, a.size(), b);
    return Json::parse(text);
}

// The lines that a WorkspaceEdit edits, each file:line once, in order.
std::string EditedLines(const Json &edit, const std::string &root)
{
    std::set<std::pair<std::string, int>> lines;
    for (const auto &[uri, edits] : EditsByUri(edit)) {
        const std::string path = uri.substr(std::string("file://").size() + root.size() + 1);
        for (const Json &e : edits)
            lines.insert({path, e["range"]["start"]["line"].get<int>() + 1});
    }
    std::string shown;
    for (const auto &[path, line] : lines)
        shown += (shown.empty() ? "" : " ") + path + ":" + std::to_string(line);
    return shown;
}

// The new whole name of a case: Scope.y for a local label renamed to .y.
std::string NewWholeName(const Case &c)
{
    const size_t dot = c.name.find('.');
    // Foo.a renamed to .b gives Foo.b. A new name that is already whole, or one for a global
    // label, is returned as it is.
    if (c.newName[0] == '.' && dot != std::string::npos)
        return c.name.substr(0, dot) + c.newName;
    return c.newName;
}

// The .sym file's lines, sorted (labels at one address may come in
// another order), with old renamed to renamed: a global label's locals too.
std::vector<std::string> MappedSym(const std::string &sym, const std::string &old, const std::string &renamed)
{
    std::vector<std::string> out;
    for (std::string line : SplitLines(sym)) {
        const size_t space = line.find(' ');
        // Comment lines, empty lines and lines without a name pass through unchanged; in the
        // others the name is what follows the first space.
        if (line.empty() || line[0] == ';' || space == std::string::npos) {
            out.push_back(line);
            continue;
        }
        const std::string name = line.substr(space + 1);
        // With PlayerStep renamed to Player_Step, the name PlayerStep.done becomes
        // Player_Step.done. The dot in the prefix keeps a label such as PlayerStepFast from
        // matching. An old name that holds a dot is itself local, so only the exact match applies
        // to it.
        if (name == old)
            line = line.substr(0, space + 1) + renamed;
        else if (old.find('.') == std::string::npos && name.rfind(old + ".", 0) == 0)
            line = line.substr(0, space + 1) + renamed + name.substr(old.size());
        out.push_back(line);
    }
    // Sorted after the mapping, because a new name may belong at another place than the old one.
    std::sort(out.begin(), out.end());
    return out;
}

// Puts a new .sym file in the same order as MappedSym's result, so that the two can be compared
// line by line.
std::vector<std::string> SortedLines(const std::string &text)
{
    std::vector<std::string> lines = SplitLines(text);
    std::sort(lines.begin(), lines.end());
    return lines;
}

// The RGBDS folder the tests build with, as RGBDS Makefiles take it, or "".
std::string Rgbds()
{
    const char *env = std::getenv("RGBDS");
    // Unset and empty count as the same, which also means that back() below has a character to
    // read.
    if (!env || !*env)
        return "";
    std::string dir = env;
    return dir.back() == '/' ? dir : dir + "/";
}

bool IsNameByte(char ch)
{
    return std::isalnum(static_cast<unsigned char>(ch)) || ch == '_' || ch == '@' || ch == '#' || ch == '$' ||
           ch == '.';
}

// line with the case's name renamed wherever a whole name writes it in
// code or a comment: Old and Old.x for a global label, .x and Scope.x for
// a local one. Strings are data ("...", raw #"...", a character literal
// '"'), but the {...} of a string that is not raw and an EQUS body are
// code. A string that goes on to the next line is not on a listed line.
std::string RenamedLine(const std::string &line, const Case &c)
{
    const size_t dot = c.name.find('.');
    const std::string local = dot == std::string::npos ? "" : c.name.substr(dot);
    const size_t newDot = c.newName.find('.');
    const std::string newLocal = newDot == std::string::npos ? "" : c.newName.substr(newDot);
    const bool equs = line.find(" EQUS ") != std::string::npos;
    enum { kCode, kString, kRaw, kInterpolation, kComment } state = kCode;
    std::string out;
    for (size_t i = 0; i < line.size();) {
        const char ch = line[i];
        if (state == kString || state == kRaw) {
            const size_t n = state == kString && ch == '\\' ? 2 : 1;
            out.append(line, i, n);
            i += n;
            if (ch == '"')
                state = kCode;
            else if (ch == '{' && state == kString)
                state = kInterpolation;
            continue;
        }
        if (state == kCode && !equs) {
            if (line.compare(i, 3, "'\"'") == 0) {
                out.append(line, i, 3);
                i += 3;
                continue;
            }
            if (ch == '"' || line.compare(i, 2, "#\"") == 0) {
                const size_t n = ch == '#' ? 2 : 1;
                state = ch == '#' ? kRaw : kString;
                out.append(line, i, n);
                i += n;
                continue;
            }
        }
        if (state == kCode && ch == ';')
            state = kComment;
        if (state == kInterpolation && ch == '}')
            state = kString;
        if (!IsNameByte(ch) || (i > 0 && line[i - 1] == '\\')) {
            out += line[i++];
            continue;
        }
        size_t end = i;
        while (end < line.size() && IsNameByte(line[end]))
            ++end;
        const std::string word = line.substr(i, end - i);
        if (local.empty() && word == c.name)
            out += c.newName;
        else if (local.empty() && word.rfind(c.name + ".", 0) == 0)
            out += c.newName + word.substr(c.name.size());
        else if (!local.empty() && word == local)
            out += newLocal;
        else if (!local.empty() && word == c.name)
            out += c.name.substr(0, dot) + newLocal;
        else
            out += word;
        i = end;
    }
    return out;
}

// The whole text of every file that an accepted rename edits, once its
// edits are applied: the file as it was, with the name renamed on each
// line that the case lists, and nothing else changed.
void ExpectWholeTexts(const Project &p, const Case &c, const Json &edit)
{
    Project applied;
    applied.Apply(RetargetEdit(edit, p.dir.path(), applied.dir.path()));
    std::map<std::string, std::set<int>> listed;
    std::stringstream places(c.result);
    for (std::string place; places >> place;) {
        const size_t colon = place.rfind(':');
        listed[place.substr(0, colon)].insert(std::stoi(place.substr(colon + 1)));
    }
    for (const auto &[file, lines] : listed) {
        std::string want;
        int n = 0;
        for (const std::string &line : SplitLines(p.Text(file)))
            want += (lines.count(++n) ? RenamedLine(line, c) : line) + "\n";
        EXPECT_EQ(applied.Text(file), want) << file;
    }
}

TEST(Rename, SharedCases)
{
    for (const Case &c : ReadCases()) {
        SCOPED_TRACE(c.what);
        Project p;
        Client client(QUILLMARK_LSP_BIN);
        client.Initialize(p.dir.path());
        Json pos = p.Position(c.file, c.line, c.text);
        const Json prepared = client.Request("textDocument/prepareRename", pos);
        pos["newName"] = c.newName;
        const Json renamed = client.Request("textDocument/rename", pos);
        if (c.refusedBy == "prepare") {
            EXPECT_EQ(prepared["error"]["code"], kRequestFailed);
            EXPECT_EQ(prepared["error"]["message"], c.result);
        } else {
            // The range and placeholder: the whole name at the cursor.
            ASSERT_TRUE(prepared.contains("result")) << prepared.dump();
            const std::string line = SplitLines(p.Text(c.file)).at(c.line - 1);
            const Json &range = prepared["result"]["range"];
            EXPECT_EQ(range["start"]["line"], c.line - 1);
            const size_t from = range["start"]["character"], to = range["end"]["character"];
            EXPECT_EQ(prepared["result"]["placeholder"], line.substr(from, to - from));
            EXPECT_NE(line.substr(from, to - from).find(c.text), std::string::npos);
        }
        if (c.refusedBy.empty()) {
            ASSERT_TRUE(renamed.contains("result")) << renamed.dump();
            EXPECT_EQ(EditedLines(renamed["result"], p.dir.path()), c.result);
            ExpectWholeTexts(p, c, renamed["result"]);
        } else {
            EXPECT_EQ(renamed["error"]["code"], kRequestFailed);
            EXPECT_EQ(renamed["error"]["message"], c.result);
        }
    }
}

// Find References lists what the assembler reads as code in strings (an
// EQUS body, an interpolation) and the files that only an INCLUDE names
// (a .pal of macro calls, which defines and records nothing).
TEST(Rename, ReferencesInStringsAndIncludedFiles)
{
    struct {
        const char *file;
        int line;
        const char *text, *places;
    } const cases[] = {
        {"data/levels.asm", 5, "NUM_LEVELS", "data/gameover.asm:7 data/gameover.asm:9 data/levels.asm:6"},
        {"include/macros.inc", 51, "RGB", "gfx/title.pal:2 gfx/title.pal:3 gfx/title.pal:4 gfx/title.pal:5"},
        {"include/constants.inc", 10, "MAX_SHADE", "gfx/title.pal:2"},
    };
    Project p;
    Client client(QUILLMARK_LSP_BIN);
    client.Initialize(p.dir.path());
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        Json at = p.Position(c.file, c.line, c.text);
        at["context"] = {{"includeDeclaration", false}};
        const Json found = client.Request("textDocument/references", at)["result"];
        std::set<std::string> places;
        for (const Json &loc : found) {
            const std::string uri = loc["uri"];
            places.insert(uri.substr(Uri(p.dir.path()).size() + 1) + ":" +
                          std::to_string(loc["range"]["start"]["line"].get<int>() + 1));
        }
        std::string shown;
        for (const std::string &place : places)
            shown += (shown.empty() ? "" : " ") + place;
        EXPECT_EQ(shown, c.places);
    }
}

// Each accepted rename of the shared cases, applied and built again with
// the RGBDS of rgbds/ (the tags those of the committed objects): the ROM
// must be the same, and the .sym file the old one with the names mapped.
void ExpectRenamesKeepTheRom(const std::string &rgbds)
{
    std::string rom, sym;
    {
        Project p;
        ASSERT_TRUE(p.Build(rgbds, &rom, &sym));
        ASSERT_GT(rom.size(), 0x150u);
    }
    for (const Case &c : ReadCases()) {
        if (!c.refusedBy.empty())
            continue;
        SCOPED_TRACE(c.what);
        Project p;
        Client client(QUILLMARK_LSP_BIN);
        client.Initialize(p.dir.path());
        Json pos = p.Position(c.file, c.line, c.text);
        pos["newName"] = c.newName;
        const Json renamed = client.Request("textDocument/rename", pos);
        ASSERT_TRUE(renamed.contains("result")) << renamed.dump();
        p.Apply(renamed["result"]);
        std::string newRom, newSym;
        ASSERT_TRUE(p.Build(rgbds, &newRom, &newSym));
        EXPECT_TRUE(newRom == rom) << "the ROM changed";
        EXPECT_EQ(SortedLines(newSym), MappedSym(sym, c.name, NewWholeName(c)));
    }
}

TEST(Rename, TheRomStaysTheSame)
{
    const std::string rgbds = Rgbds();
    if (rgbds.empty())
        GTEST_SKIP() << "RGBDS is not set: set RGBDS=/path/to/rgbds/ (with rgbasm, rgblink and rgbfix) to build "
                        "the project again after each rename";
    {
        // The objects here are what this rgbasm makes of the sources.
        Project p;
        std::map<std::string, std::string> kept;
        for (const char *o : kObjects)
            kept[o] = p.Text(std::string(o) + ".o");
        std::string rom, sym;
        ASSERT_TRUE(p.Build(rgbds, &rom, &sym));
        for (const char *o : kObjects)
            EXPECT_EQ(p.Text(std::string(o) + ".o"), kept[o]) << o << ".o";
    }
    ExpectRenamesKeepTheRom(rgbds);
}

// The same with every release in RGBDS_ALL (a folder of releases, each a
// folder of rgbasm, rgblink and rgbfix): the project builds with each.
TEST(Rename, TheRomStaysTheSameWithEveryRelease)
{
    const char *all = std::getenv("RGBDS_ALL");
    if (!all || !*all)
        GTEST_SKIP() << "RGBDS_ALL is not set: set it to a folder of RGBDS releases (0.6.1/, ..., 1.0.3/) to build "
                        "the project with each after each rename";
    std::vector<std::string> releases;
    std::error_code ec;
    for (const auto &entry : std::filesystem::directory_iterator(all, ec))
        if (std::filesystem::exists(entry.path() / "rgbasm"))
            releases.push_back(entry.path().string() + "/");
    std::sort(releases.begin(), releases.end());
    ASSERT_FALSE(releases.empty()) << "no release in " << all;
    for (const std::string &rgbds : releases) {
        SCOPED_TRACE(rgbds);
        ExpectRenamesKeepTheRom(rgbds);
    }
}

}  // namespace

namespace {

// The text is passed in instead of read from the file, so a test can open a document whose content
// differs from the disk.
Json OpenParams(const Project &p, const std::string &file, const std::string &text, int version)
{
    return {{"textDocument", {{"uri", Uri(p.At(file))}, {"languageId", "rgbds"}, {"version", version}, {"text", text}}}};
}

TEST(Rename, CapabilityAndEditForms)
{
    Project p;
    {
        Client client(QUILLMARK_LSP_BIN);
        const Json init = client.Initialize(p.dir.path());
        EXPECT_EQ(init["result"]["capabilities"]["renameProvider"], Json({{"prepareProvider", true}}));
        // No name at the position: nothing to prepare, and no rename.
        Json pos = p.Position("engine/player.asm", 4, "[");
        EXPECT_TRUE(client.Request("textDocument/prepareRename", pos)["result"].is_null());
        pos["newName"] = "x";
        EXPECT_EQ(client.Request("textDocument/rename", pos)["error"]["code"], kRequestFailed);
    }
    // A client that takes documentChanges gets the versions of its open
    // documents, and null for the files it has not opened.
    Client client(QUILLMARK_LSP_BIN);
    client.Initialize(p.dir.path(), Json::object(), {{"workspace", {{"workspaceEdit", {{"documentChanges", true}}}}}});
    client.Notify("textDocument/didOpen", OpenParams(p, "engine/player.asm", p.Text("engine/player.asm"), 7));
    Json pos = p.Position("engine/player.asm", 2, "UpdatePlayer");
    pos["newName"] = "Player_Update";
    const Json edit = client.Request("textDocument/rename", pos)["result"];
    ASSERT_TRUE(edit.contains("documentChanges")) << edit.dump();
    EXPECT_FALSE(edit.contains("changes"));
    std::map<std::string, Json> versions;
    for (const Json &change : edit["documentChanges"])
        versions[change["textDocument"]["uri"]] = change["textDocument"]["version"];
    EXPECT_EQ(versions.size(), 4u);
    EXPECT_EQ(versions[Uri(p.At("engine/player.asm"))], 7);
    EXPECT_TRUE(versions[Uri(p.At("main.asm"))].is_null());
    EXPECT_EQ(EditedLines(edit, p.dir.path()),
              "data/pointers.asm:4 engine/overworld.asm:6 engine/player.asm:2 main.asm:19 main.asm:23");
    // This client takes no annotations: the comment's edit is plain.
    EXPECT_FALSE(edit.contains("changeAnnotations"));
    EXPECT_FALSE(edit.dump().find("annotationId") != std::string::npos);
}

// A client that takes change annotations is asked to confirm the edits in
// comments (main.asm:19 writes UpdatePlayer in one); those in code are
// plain edits.
TEST(Rename, EditsInCommentsAreConfirmed)
{
    Project p;
    Client client(QUILLMARK_LSP_BIN);
    client.Initialize(p.dir.path(), Json::object(),
                      {{"workspace", {{"workspaceEdit", {{"documentChanges", true}, {"changeAnnotationSupport", Json::object()}}}}}});
    Json pos = p.Position("engine/player.asm", 2, "UpdatePlayer");
    pos["newName"] = "Player_Update";
    const Json edit = client.Request("textDocument/rename", pos)["result"];
    ASSERT_TRUE(edit.contains("changeAnnotations")) << edit.dump();
    std::set<std::string> annotated, plain;
    for (const Json &change : edit["documentChanges"]) {
        const std::string uri = change["textDocument"]["uri"];
        for (const Json &e : change["edits"]) {
            const std::string where = uri.substr(uri.rfind('/') + 1) + ":" + std::to_string(e["range"]["start"]["line"].get<int>() + 1);
            if (!e.contains("annotationId")) {
                plain.insert(where);
                continue;
            }
            annotated.insert(where);
            const Json &annotation = edit["changeAnnotations"][e["annotationId"].get<std::string>()];
            EXPECT_EQ(annotation["needsConfirmation"], true) << edit.dump();
            EXPECT_FALSE(annotation["label"].get<std::string>().empty());
        }
    }
    EXPECT_EQ(annotated, std::set<std::string>({"main.asm:19"}));
    EXPECT_EQ(plain, std::set<std::string>({"pointers.asm:4", "overworld.asm:6", "player.asm:2", "main.asm:23"}));

    // A rename with no comment among its edits asks nothing.
    pos = p.Position("home/delay.asm", 6, ".again");
    pos["newName"] = ".once_more";
    const Json plainOnly = client.Request("textDocument/rename", pos)["result"];
    ASSERT_TRUE(plainOnly.contains("documentChanges")) << plainOnly.dump();
    EXPECT_FALSE(plainOnly["documentChanges"].empty());
    EXPECT_FALSE(plainOnly.contains("changeAnnotations")) << plainOnly.dump();
    EXPECT_EQ(plainOnly.dump().find("annotationId"), std::string::npos) << plainOnly.dump();
}

TEST(Rename, BadNewNamesAndChangedFiles)
{
    Project p;
    Client client(QUILLMARK_LSP_BIN);
    client.Initialize(p.dir.path());
    Json pos = p.Position("engine/player.asm", 2, "UpdatePlayer");
    for (const std::string &bad : {std::string("Update\tPlayer"), std::string("Update\nPlayer"),
                                  std::string("Update\rPlayer"), std::string("Update\0Player", 13)}) {
        pos["newName"] = bad;
        const Json r = client.Request("textDocument/rename", pos);
        EXPECT_EQ(r["error"]["message"],
                  "Cannot rename UpdatePlayer: the new name holds a tab, a line end or a NUL.") << r.dump();
    }
    pos["newName"] = "";
    EXPECT_EQ(client.Request("textDocument/rename", pos)["error"]["code"], kRequestFailed);

    // The client's text moved the definition since the tags were written:
    // the text is trusted, its definition found near its tag's line.
    client.Notify("textDocument/didOpen",
                  OpenParams(p, "engine/player.asm", "; A new first line.\n" + p.Text("engine/player.asm"), 1));
    Json moved = {{"textDocument", {{"uri", Uri(p.At("engine/player.asm"))}}},
                  {"position", {{"line", 12}, {"character", 0}}}};
    EXPECT_TRUE(client.Request("textDocument/prepareRename", moved).contains("result"));
    moved["newName"] = "Player_Step";
    const Json edit = client.Request("textDocument/rename", moved);
    ASSERT_TRUE(edit.contains("result")) << edit.dump();
    std::vector<int> lines;
    const Json edits = EditsByUri(edit["result"])[Uri(p.At("engine/player.asm"))];
    for (const Json &e : edits)
        lines.push_back(e["range"]["start"]["line"].get<int>() + 1);
    std::sort(lines.begin(), lines.end());
    EXPECT_EQ(lines, (std::vector<int>{4, 12, 13})) << "the lines of the text, one below the tags'";
}

// A source that is not read (larger than 64 MiB here) may write the name:
// every rename is refused, naming it, until it is gone.
TEST(Rename, ASourceThatIsNotReadRefusesEveryRename)
{
    Project p;
    {
        std::ofstream big(p.At("engine/huge.asm"), std::ios::binary);
        const std::string chunk(1 << 20, ';');
        for (int i = 0; i < 65; ++i)
            big << chunk;
    }
    Client client(QUILLMARK_LSP_BIN);
    client.Initialize(p.dir.path());
    const std::string refused = "Cannot rename UpdatePlayer: engine/huge.asm cannot be read (or is larger than 64 MiB), "
                                "so what it writes is unknown.";
    Json pos = p.Position("engine/player.asm", 2, "UpdatePlayer");
    EXPECT_EQ(client.Request("textDocument/prepareRename", pos)["error"]["message"], refused);
    pos["newName"] = "Player_Update";
    EXPECT_EQ(client.Request("textDocument/rename", pos)["error"]["message"], refused);
    std::remove(p.At("engine/huge.asm").c_str());
    EXPECT_TRUE(client.Request("textDocument/rename", pos).contains("result"));
}

// An open document whose text moved since the tags were written: its text
// is trusted, for references (no stale recorded line, no definition) and
// the hover (the definition's line as the text has it).
TEST(Rename, ADocumentThatMovedIsReadFromItsText)
{
    Project p;
    Client client(QUILLMARK_LSP_BIN);
    client.Initialize(p.dir.path());
    client.Notify("textDocument/didOpen",
                  OpenParams(p, "engine/player.asm", "; Two new lines.\n;\n" + p.Text("engine/player.asm"), 1));
    Json at = {{"textDocument", {{"uri", Uri(p.At("engine/player.asm"))}}}, {"position", {{"line", 3}, {"character", 2}}},
               {"context", {{"includeDeclaration", false}}}};
    std::string places;
    const Json refs = client.Request("textDocument/references", at);
    for (const Json &loc : refs["result"])
        places.append(places.empty() ? "" : " ").append(testlsp::Where(loc, p.dir.path()));
    EXPECT_EQ(places, "data/pointers.asm:4 engine/overworld.asm:6 main.asm:23");
    const Json hover = client.Request("textDocument/hover", at);
    EXPECT_NE(hover["result"]["contents"]["value"].get<std::string>().find("at ` engine/player.asm:4 `"),
              std::string::npos)
        << hover.dump();
}

// A file made after the server listed the sources is edited too: a
// rename walks the folder again.
TEST(Rename, AFileMadeSinceTheLastListing)
{
    Project p;
    Client client(QUILLMARK_LSP_BIN);
    client.Initialize(p.dir.path());
    Json pos = p.Position("engine/player.asm", 2, "UpdatePlayer");
    EXPECT_TRUE(client.Request("textDocument/references", pos)["result"].is_array());
    testenv::WriteFile(p.At("engine/later.asm"), "\tcall UpdatePlayer\n");
    pos["newName"] = "Player_Update";
    const Json r = client.Request("textDocument/rename", pos);
    ASSERT_TRUE(r.contains("result")) << r.dump();
    EXPECT_TRUE(EditsByUri(r["result"]).count(Uri(p.At("engine/later.asm")))) << r.dump();
}

// A line to edit that is not UTF-8 (a Latin-1 comment, which rgbasm takes):
// refused where columns count UTF-16 units, edited where they count bytes.
TEST(Rename, ALineThatIsNotUtf8)
{
    Project p;
    testenv::WriteFile(p.At("engine/latin.asm"), "\tcall UpdatePlayer ; caf\xE9\n");
    {
        Client client(QUILLMARK_LSP_BIN);
        client.Initialize(p.dir.path());
        Json pos = p.Position("engine/player.asm", 2, "UpdatePlayer");
        pos["newName"] = "Player_Update";
        EXPECT_EQ(client.Request("textDocument/rename", pos)["error"]["message"],
                  "Cannot rename UpdatePlayer: engine/latin.asm:1 is not valid UTF-8, so where its characters fall "
                  "is uncertain.");
    }
    Client client(QUILLMARK_LSP_BIN);
    client.Initialize(p.dir.path(), Json::object(), {{"general", {{"positionEncodings", {"utf-8"}}}}});
    Json pos = p.Position("engine/player.asm", 2, "UpdatePlayer");
    pos["newName"] = "Player_Update";
    const Json r = client.Request("textDocument/rename", pos);
    ASSERT_TRUE(r.contains("result")) << r.dump();
    const Json edits = EditsByUri(r["result"])[Uri(p.At("engine/latin.asm"))];
    ASSERT_EQ(edits.size(), 1u) << r.dump();
    EXPECT_EQ(edits[0]["range"]["start"]["character"], 6);
}

// $ in a name assembles from RGBDS 0.9.0 on (revision 11): the objects of
// the project say which release builds it.
TEST(Rename, ADollarInTheNewNameNeedsTheReleaseThatTakesIt)
{
    Project p;
    Client client(QUILLMARK_LSP_BIN);
    client.Initialize(p.dir.path());
    Json pos = p.Position("engine/player.asm", 2, "UpdatePlayer");
    pos["newName"] = "Update$Player";
    EXPECT_TRUE(client.Request("textDocument/rename", pos).contains("result")) << "1.0.3's objects (revision 13)";
    // The same project as 0.8.0 writes its objects: revision 10.
    std::string wram = p.Text("wram.o");
    wram[4] = 10;
    testenv::WriteFile(p.At("wram.o"), wram);
    EXPECT_EQ(client.Request("textDocument/rename", pos)["error"]["message"],
              "Cannot rename UpdatePlayer: \"Update$Player\" holds $, which RGBDS takes in names from 0.9.0 on, and "
              "wram.o was written by an older one (revision 10).");
    for (const char *o : kObjects)
        std::remove(p.At(std::string(o) + ".o").c_str());
    EXPECT_EQ(client.Request("textDocument/rename", pos)["error"]["message"],
              "Cannot rename UpdatePlayer: \"Update$Player\" holds $, which RGBDS takes in names from 0.9.0 on, and "
              "no object here says which release builds the project.");
}

// What the client sees between a rename and the next build.
TEST(Rename, TheNewNameAnswersUntilTheNextBuild)
{
    Project p;
    Client client(QUILLMARK_LSP_BIN);
    client.Initialize(p.dir.path());
    auto rename = [&](const std::string &file, int line, const std::string &text, const std::string &newName) {
        Json pos = p.Position(file, line, text);
        pos["newName"] = newName;
        const Json r = client.Request("textDocument/rename", pos);
        EXPECT_TRUE(r.contains("result")) << r.dump();
        return r["result"];
    };
    auto definition = [&](const std::string &file, int line, const std::string &text) {
        const Json r = client.Request("textDocument/definition", p.Position(file, line, text));
        std::string where;
        for (const Json &loc : r["result"])
            where += testlsp::Where(loc, p.dir.path());
        return where;
    };
    auto references = [&](const std::string &file, int line, const std::string &text) {
        Json params = p.Position(file, line, text);
        params["context"] = {{"includeDeclaration", false}};
        const Json r = client.Request("textDocument/references", params);
        std::vector<std::string> where;
        for (const Json &loc : r["result"])
            where.push_back(testlsp::Where(loc, p.dir.path()));
        std::string shown;
        for (const std::string &w : where)
            shown.append(shown.empty() ? "" : " ").append(w);
        return shown;
    };

    // A file's first scope is renamed with its label, in a file that the
    // rename does not edit.
    const std::string loops = references("home/copy.asm", 10, ".loop");
    EXPECT_EQ(loops, "home/copy.asm:10");
    p.Apply(rename("main.asm", 30, "CopyBytes", "Bytes_Copy"));
    EXPECT_EQ(references("home/copy.asm", 10, ".loop"), loops);
    EXPECT_EQ(definition("home/copy.asm", 10, ".loop"), "home/copy.asm:3");

    // A rename that the client does not apply changes nothing.
    rename("engine/player.asm", 12, "PlayerStep", "Unapplied");
    EXPECT_EQ(definition("engine/player.asm", 3, "PlayerStep"), "engine/player.asm:12");
    EXPECT_EQ(definition("engine/battle.asm", 10, "PlayerStep.done"), "engine/player.asm:18");

    const std::string refs = references("engine/player.asm", 12, "PlayerStep");
    p.Apply(rename("engine/player.asm", 12, "PlayerStep", "Player_Step"));
    EXPECT_EQ(definition("engine/player.asm", 3, "Player_Step"), "engine/player.asm:12");
    EXPECT_EQ(definition("engine/battle.asm", 10, "Player_Step.done"), "engine/player.asm:18");
    EXPECT_EQ(definition("engine/player.asm", 15, ".done"), "engine/player.asm:18");
    EXPECT_EQ(references("engine/player.asm", 12, "Player_Step"), refs);
    const Json hover = client.Request("textDocument/hover", p.Position("engine/player.asm", 3, "Player_Step"));
    EXPECT_NE(hover["result"]["contents"]["value"].get<std::string>().find("` Player_Step ` at ` engine/player.asm:12 `"),
              std::string::npos)
        << hover.dump();
    // Symbols and completion offer the new name, not the old one.
    auto names = [&](const std::string &method, const Json &params, const char *list) {
        const Json answer = client.Request(method, params)["result"];
        std::vector<std::string> found;
        for (const Json &item : list ? answer[list] : answer)
            found.push_back(item[list ? "label" : "name"]);
        return found;
    };
    EXPECT_EQ(names("workspace/symbol", {{"query", "playerst"}}, nullptr), std::vector<std::string>{})
        << "PlayerStep is no more";
    EXPECT_EQ(names("workspace/symbol", {{"query", "player_st"}}, nullptr),
              (std::vector<std::string>{"Player_Step", "Player_Step.done"}));
    const std::vector<std::string> outline =
        names("textDocument/documentSymbol", {{"textDocument", {{"uri", Uri(p.At("engine/player.asm"))}}}}, nullptr);
    EXPECT_NE(std::find(outline.begin(), outline.end(), "Player_Step"), outline.end());
    client.Notify("textDocument/didOpen", OpenParams(p, "engine/typing.asm", "\tcall Player_St\n", 1));
    EXPECT_EQ(names("textDocument/completion",
                    {{"textDocument", {{"uri", Uri(p.At("engine/typing.asm"))}}}, {"position", {{"line", 0}, {"character", 15}}}},
                    "items"),
              (std::vector<std::string>{"Player_Step", "Player_Step.done"}));
    client.Notify("textDocument/didClose", {{"textDocument", {{"uri", Uri(p.At("engine/typing.asm"))}}}});

    // Two lines put in above the definition: the renamed name is found
    // again by its text, near where it was.
    testenv::WriteFile(p.At("engine/player.asm"), "; One more line.\n; And another.\n" + p.Text("engine/player.asm"));
    EXPECT_EQ(definition("engine/player.asm", 5, "Player_Step"), "engine/player.asm:14") << "the text's line";
    EXPECT_EQ(definition("engine/battle.asm", 10, "Player_Step.done"), "engine/player.asm:20");
    const std::string moved = p.Text("engine/player.asm");
    testenv::WriteFile(p.At("engine/player.asm"), moved.substr(moved.find('\n', moved.find('\n') + 1) + 1));

    // Its local label, then the label again, before any build.
    p.Apply(rename("engine/player.asm", 15, ".done", ".finish"));
    EXPECT_EQ(definition("engine/battle.asm", 10, "Player_Step.finish"), "engine/player.asm:18");
    p.Apply(rename("engine/player.asm", 12, "Player_Step", "StepPlayer"));
    EXPECT_EQ(definition("data/pointers.asm", 4, "StepPlayer.finish"), "engine/player.asm:18");
    EXPECT_EQ(definition("engine/overworld.asm", 11, "StepPlayer"), "engine/player.asm:12");
    EXPECT_EQ(references("engine/player.asm", 18, ".finish"),
              "data/pointers.asm:4 engine/battle.asm:10 engine/player.asm:15");
    EXPECT_EQ(p.Text("engine/player.asm").find("PlayerStep"), std::string::npos);

    const std::string rgbds = Rgbds();
    if (rgbds.empty())
        return;
    std::string rom, sym;
    ASSERT_TRUE(p.Build(rgbds, &rom, &sym));
    EXPECT_NE(sym.find(" StepPlayer.finish\n"), std::string::npos);
    // The new tags hold the new names; the old ones are gone.
    p.WriteTags();
    EXPECT_EQ(definition("engine/overworld.asm", 11, "StepPlayer"), "engine/player.asm:12");
    EXPECT_EQ(definition("data/pointers.asm", 4, "StepPlayer.finish"), "engine/player.asm:18");
}

}  // namespace
