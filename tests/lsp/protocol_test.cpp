// quillmark-lsp as a client sees it: the server a child process over
// pipes, on the editors' workspace (the example objects and the fixtures,
// with the tags and uses files that quillmark -m -u writes there). Every
// request, the shared cases of the editors' tests, positions in UTF-16 and
// UTF-8, files rewritten while it runs, and every kind of bad input.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "lspclient.h"
#include "process.h"

namespace {

using testlsp::Client;
using testlsp::Json;
using testlsp::Uri;
using testlsp::Where;

// Takes a bare file name and resolves it through EditorsFile, so the tests below name their tables
// without a path. Each row comes back as its columns, which the tests read by index.
std::vector<std::vector<std::string>> ReadCases(const std::string &name)
{
    return testlsp::ReadCases(testlsp::EditorsFile(name));
}

// Puts one space between parts and gives "" for an empty list, so {"a.asm:2", "bin.asm:1"} becomes
// "a.asm:2 bin.asm:1". Comparing the joined string checks the number of places, their order and
// duplicates in one expectation, and a failure prints the whole list.
std::string Join(const std::vector<std::string> &parts)
{
    std::string s;
    for (const auto &p : parts)
        s += (s.empty() ? "" : " ") + p;
    return s;
}

// Reads in binary, so line ends and multi-byte characters arrive as the disk holds them and byte
// offsets into the result are true. A file that cannot be opened gives an empty string, not an
// error.
std::string ReadText(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The workspace is made once for the suite and shared by its tests, while each test starts its own
// server. No test writes into the shared workspace: those that create or rewrite files make a
// TempDir of their own, and those that need other text send it to the server unsaved. Keep to
// that, or the result of one test will depend on which ran before it.
class Lsp : public ::testing::Test {
protected:
    // Edges inherits this and the teardown, so the workspace is built again for that suite and
    // held in the same static pointer. The two do not collide, as one suite is torn down before
    // the next is set up.
    static void SetUpTestSuite()
    {
        work = new testenv::TempDir();
        std::string err;
        ASSERT_TRUE(testlsp::MakeEditorsWorkspace(work->path(), &err)) << err;
    }
    static void TearDownTestSuite()
    {
        delete work;
        work = nullptr;
    }

    static std::string At(const std::string &file) { return work->path() + "/" + file; }

    // The position of the first character of text on line (from 1) of file.
    static Json Position(const std::string &file, int line, const std::string &text, bool utf8 = false)
    {
        // Looks in the file on disk, not in a text sent to the server, so it suits only documents
        // whose open text equals the file. After the loop l holds the wanted line: line = 3 reads
        // three lines and keeps the third.
        std::istringstream in(ReadText(At(file)));
        std::string l;
        for (int i = 0; i < line; ++i)
            std::getline(in, l);
        size_t col = l.find(text);
        // EXPECT and not ASSERT, because ASSERT returns without a value and this function must
        // return one.
        EXPECT_NE(col, std::string::npos) << text << " in " << file << ":" << line;
        // find gives a byte offset, which is already the UTF-8 position. For UTF-16 the bytes
        // before it are counted by kind: a continuation byte (10xxxxxx) adds 0, a lead byte from
        // 0xF0 up adds 2 for its surrogate pair, and another byte adds 1. A three-byte character
        // thus adds 1+0+0 and a four-byte one 2+0+0+0.
        size_t character = utf8 ? col : 0;
        if (!utf8)
            for (size_t i = 0; i < col; ++i)
                character += (static_cast<unsigned char>(l[i]) & 0xC0) != 0x80 ? ((static_cast<unsigned char>(l[i]) >= 0xF0) ? 2 : 1) : 0;
        // The protocol counts lines from 0, the tables and this function's callers from 1.
        return {{"textDocument", {{"uri", Uri(At(file))}}}, {"position", {{"line", line - 1}, {"character", character}}}};
    }

    // Keeps the server's order, so tests that join the result also fix the order of the answer.
    // Files are shown relative to the shared workspace, as in "rom_labels.asm:9"; tests with a
    // folder of their own call Where with that folder instead.
    static std::vector<std::string> Places(const Json &result)
    {
        std::vector<std::string> places;
        for (const Json &loc : result)
            places.push_back(Where(loc, work->path()));
        return places;
    }

    static testenv::TempDir *work;
};

testenv::TempDir *Lsp::work = nullptr;

// Each block starts a server of its own, since an exit status can be had only once per process.
// The status is 0 only where shutdown was requested and exit then notified; the other three
// endings that are checked give 1.
TEST_F(Lsp, LifecycleAndCapabilities)
{
    {
        Client c(QUILLMARK_LSP_BIN);
        Json init = c.Initialize(work->path());
        const Json &caps = init["result"]["capabilities"];
        // This client offers no encodings, and the protocol's default is then UTF-16.
        EXPECT_EQ(caps["positionEncoding"], "utf-16");
        for (const char *p : {"definitionProvider", "referencesProvider", "hoverProvider", "workspaceSymbolProvider",
                              "documentSymbolProvider"})
            EXPECT_EQ(caps[p], true) << p;
        EXPECT_EQ(caps["completionProvider"]["triggerCharacters"], Json::array({"."}));
        // 1 is the protocol's full synchronisation: a change carries the whole new text and no
        // range. The didChange messages in the tests below are written that way.
        EXPECT_EQ(caps["textDocumentSync"]["change"], 1);
        EXPECT_EQ(init["result"]["serverInfo"]["name"], "quillmark-lsp");
        EXPECT_TRUE(c.Request("shutdown", nullptr)["result"].is_null());
        c.Notify("exit", nullptr);
        EXPECT_EQ(c.Wait(), 0);
    }
    {
        Client c(QUILLMARK_LSP_BIN);
        // UTF-8 is offered second and still chosen, so the server does not simply take the first
        // encoding in the client's list.
        Json init = c.Initialize(work->path(), Json::object(),
                                 {{"general", {{"positionEncodings", {"utf-16", "utf-8"}}}}});
        EXPECT_EQ(init["result"]["capabilities"]["positionEncoding"], "utf-8");
        c.Notify("exit", nullptr);
        EXPECT_EQ(c.Wait(), 1) << "exit without shutdown";
    }
    {
        Client c(QUILLMARK_LSP_BIN);
        c.Initialize(work->path());
        EXPECT_EQ(c.Wait(), 1) << "the input ends without exit";
    }
    {
        Client c(QUILLMARK_LSP_BIN);
        c.Initialize(work->path());
        EXPECT_TRUE(c.Request("shutdown", nullptr)["result"].is_null());
        EXPECT_EQ(c.Wait(), 1) << "the input ends after shutdown, without exit";
    }
    {
        // A client older than rootUri names its folder by rootPath.
        Client c(QUILLMARK_LSP_BIN);
        c.Request("initialize", {{"processId", nullptr}, {"rootPath", work->path()}, {"capabilities", Json::object()}});
        // The symbol can be found only if the folder's tags file was located, so one result shows
        // that rootPath was taken as the workspace.
        EXPECT_EQ(c.Request("workspace/symbol", {{"query", "Main.explicit"}})["result"].size(), 1u);
    }
}

// The columns are a description, the file, the line from 1, the text to put the cursor on, and the
// expected places joined by spaces. An empty last column means that no definition may be found.
TEST_F(Lsp, DefinitionsOfTheSharedCases)
{
    Client c(QUILLMARK_LSP_BIN);
    c.Initialize(work->path());
    for (const auto &row : ReadCases("definition_cases.tsv")) {
        const std::string &what = row[0], &file = row[1], &text = row[3], &want = row[4];
        c.Open(At(file));
        Json r = c.Request("textDocument/definition", Position(file, std::stoi(row[2]), text));
        EXPECT_EQ(Join(Places(r["result"])), want) << what;
    }
    // A local name that its scope lacks: every other Scope.ret.
    c.Open(At("refs.asm"));
    // All 3000 must come back: the list of definitions is not cut, unlike the answers for
    // workspace symbols and completion.
    Json r = c.Request("textDocument/definition", Position("refs.asm", 15, ".ret"));
    EXPECT_EQ(r["result"].size(), 3000u);
}

// Same columns as the definition cases. With includeDeclaration false the answer leaves out the
// definition, so the places in the table are uses alone.
TEST_F(Lsp, ReferencesOfTheSharedCases)
{
    Client c(QUILLMARK_LSP_BIN);
    c.Initialize(work->path());
    for (const auto &row : ReadCases("uses_cases.tsv")) {
        const std::string &what = row[0], &file = row[1], &text = row[3], &want = row[4];
        c.Open(At(file));
        Json params = Position(file, std::stoi(row[2]), text);
        params["context"] = {{"includeDeclaration", false}};
        Json r = c.Request("textDocument/references", params);
        EXPECT_EQ(Join(Places(r["result"])), want) << what;
    }
    c.Open(At("uses.asm"));
    Json params = Position("uses.asm", 10, "Far");
    params["context"] = {{"includeDeclaration", true}};
    EXPECT_EQ(Join(Places(c.Request("textDocument/references", params)["result"])),
              "uses.asm:10 uses.asm:13 uses.asm:17 uses.asm:29 uses.asm:35 uses.asm:36 uses.asm:42");
}

// The fifth column must occur in the hover's text and the sixth, where it is not empty, must not.
// Each row needs that sixth column, even if empty, because it is read without a check of the row's
// size.
TEST_F(Lsp, HoversOfTheSharedCases)
{
    Client c(QUILLMARK_LSP_BIN);
    c.Initialize(work->path());
    // A table row is one line, so its cells write a line break as a backslash and an n; this turns
    // the pair into a newline. Other backslashes stay as they are, one at the very end included:
    // the characters a, \, n, b become a, newline, b.
    auto lineEnds = [](const std::string &part) {
        std::string out;
        for (size_t i = 0; i < part.size(); ++i) {
            if (part[i] == '\\' && i + 1 < part.size() && part[i + 1] == 'n') {
                out.push_back('\n');
                // Steps over the n as well, or it would be copied after the newline.
                ++i;
            } else {
                out.push_back(part[i]);
            }
        }
        return out;
    };
    for (const auto &row : ReadCases("hover_cases.tsv")) {
        const std::string &what = row[0], &file = row[1], &text = row[3];
        c.Open(At(file));
        Json r = c.Request("textDocument/hover", Position(file, std::stoi(row[2]), text));
        // A null result becomes "", so a missing hover fails the search below with a readable
        // message rather than an exception from get. An empty wanted cell is found in any text, so
        // such a row tests only the excluded one.
        const std::string shown = r["result"].is_null() ? "" : r["result"]["contents"]["value"].get<std::string>();
        EXPECT_NE(shown.find(lineEnds(row[4])), std::string::npos) << what << ": " << shown;
        if (!row[5].empty()) {
            EXPECT_EQ(shown.find(lineEnds(row[5])), std::string::npos) << what << ": " << shown;
        }
    }
}

// The text searched is the client's for an open document and the disk's
// for any other file, read again when it changes; a file that cannot be
// read is passed over, one that is not text is searched as bytes, and one
// over 64 MiB is left out and logged once.
TEST_F(Lsp, ReferencesFollowTheText)
{
    testenv::TempDir live;
    ASSERT_EQ(mkdir((live / "sub").c_str(), 0755), 0);
    // The file written in here names Here too, yet no expected list holds it: a directory whose
    // name starts with a dot is not searched.
    ASSERT_EQ(mkdir((live / ".hidden").c_str(), 0755), 0);
    testenv::WriteFile(live / "a.asm", "Here:\n    jp Here\n");
    testenv::WriteFile(live / "sub/b.inc", "    call Here ; Here\n");
    testenv::WriteFile(live / ".hidden/c.asm", "    call Here\n");
    testenv::WriteFile(live / "bin.asm", std::string("\0\xff\x80 Here \0", 10) + "\n    jp Here\n");
    testenv::WriteFile(live / "huge.inc", "");
    // One byte over the limit: 64 << 20 is 67108864, and the file gets 67108865. truncate sets the
    // size without writing the contents, so the test stays quick.
    ASSERT_EQ(truncate((live / "huge.inc").c_str(), (off_t{64} << 20) + 1), 0);
    // There is a tags file but no uses file, so the places below come from searching the text and
    // not from recorded uses.
    testenv::WriteFile(live / "tags", "Here\ta.asm\t1;\"\tf\n");
    Client c(QUILLMARK_LSP_BIN);
    c.Initialize(live.path());
    c.Open(live / "a.asm");
    Json at = {{"textDocument", {{"uri", Uri(live / "a.asm")}}},
               {"position", {{"line", 0}, {"character", 1}}},
               {"context", {{"includeDeclaration", false}}}};
    auto refs = [&] {
        const Json r = c.Request("textDocument/references", at);
        std::vector<std::string> places;
        for (const Json &l : r["result"])
            places.push_back(Where(l, live.path()));
        return Join(places);
    };
    EXPECT_EQ(refs(), "a.asm:2 bin.asm:1 bin.asm:2 sub/b.inc:1");
    testenv::WriteFile(live / "sub/b.inc", "\n\n    call Here\n    call Here\n");
    EXPECT_EQ(refs(), "a.asm:2 bin.asm:1 bin.asm:2 sub/b.inc:3 sub/b.inc:4") << "a file changed on disk";
    c.Notify("textDocument/didChange", {{"textDocument", {{"uri", Uri(live / "a.asm")}, {"version", 2}}},
                                        {"contentChanges", {{{"text", "Here:\n\n\n    jp Here ; x\n"}}}}});
    EXPECT_EQ(refs(), "a.asm:4 bin.asm:1 bin.asm:2 sub/b.inc:3 sub/b.inc:4") << "the open document's text";
    ASSERT_EQ(chmod((live / "sub/b.inc").c_str(), 0), 0);
    if (access((live / "sub/b.inc").c_str(), R_OK) != 0) {
        // (Root reads it all the same.)
        testenv::WriteFile(live / "tags", "Here\ta.asm\t1;\"\tf\nOther\ta.asm\t1;\"\tf\n");
        // Only the places in sub/b.inc drop out; the request itself still succeeds with the rest.
        EXPECT_EQ(refs(), "a.asm:4 bin.asm:1 bin.asm:2") << "an unreadable file";
    }
    chmod((live / "sub/b.inc").c_str(), 0644);
    // By now the folder has been searched three times, or four where the unreadable file was
    // tried, and the oversized file was met each time. One message shows that it is not logged
    // again per request.
    std::vector<std::string> logs = testlsp::LogMessages(c.notes);
    EXPECT_EQ(std::count_if(logs.begin(), logs.end(),
                            [](const std::string &m) { return m.find("huge.inc is larger than 64 MiB") != std::string::npos; }),
              1);
}

TEST_F(Lsp, Hover)
{
    Client c(QUILLMARK_LSP_BIN);
    c.Initialize(work->path());
    c.Open(At("uses.asm"));
    Json h = c.Request("textDocument/hover", Position("uses.asm", 10, "Far"))["result"];
    const std::string far = h["contents"]["value"];
    EXPECT_NE(far.find("**label in ROM** ` Far ` at ` uses.asm:29 `"), std::string::npos) << far;
    EXPECT_NE(far.find("6 uses recorded"), std::string::npos) << far;
    EXPECT_NE(far.find("```rgbds\nFar:\n```"), std::string::npos) << far;
    EXPECT_EQ(h["range"], Json({{"start", {{"line", 9}, {"character", 7}}}, {"end", {{"line", 9}, {"character", 10}}}}));

    // The definition is in an included file in a subdirectory. The hover gives that path relative
    // to the workspace and shows the comment line above the definition together with it.
    c.Open(At("include_main.asm"));
    const std::string rlcdc =
        c.Request("textDocument/hover", Position("include_main.asm", 9, "rLCDC"))["result"]["contents"]["value"];
    EXPECT_NE(rlcdc.find("**constant** ` rLCDC ` at ` include/hw.inc:2 `"), std::string::npos) << rlcdc;
    EXPECT_NE(rlcdc.find("; hardware-style constants, included by path from the main file\nDEF rLCDC EQU $FF40"),
              std::string::npos)
        << rlcdc;
    // Its one use is folded into an instruction, which the assembler does
    // not record: the hover counts recorded uses, Find References finds it.
    EXPECT_NE(rlcdc.find("no uses recorded\n"), std::string::npos) << rlcdc;

    // A constant that a patch used before its definition: its tag is the
    // first use, which the hover says.
    const std::string later =
        c.Request("textDocument/hover", Position("uses.asm", 16, "LATER"))["result"]["contents"]["value"];
    EXPECT_NE(later.find("` uses.asm:16 `, where the assembler recorded it first used, before its definition"),
              std::string::npos)
        << later;
    // The counterpart of the check above: a name whose tag is its real definition must not carry
    // the note about first use.
    EXPECT_EQ(far.find("first used"), std::string::npos) << far;

    c.Open(At("refs.asm"));
    // The same position has 3000 definitions in DefinitionsOfTheSharedCases. The hover lists 5 and
    // counts the other 2995, which keeps it short.
    const std::string many = c.Request("textDocument/hover", Position("refs.asm", 15, ".ret"))["result"]["contents"]["value"];
    EXPECT_NE(many.find("and 2995 more"), std::string::npos);
    EXPECT_TRUE(c.Request("textDocument/hover", Position("refs.asm", 8, "NoSuchLabel"))["result"].is_null());
}

// The places of Find References within the document, each with its
// range: the definition a write, the others reads.
TEST_F(Lsp, DocumentHighlights)
{
    Client c(QUILLMARK_LSP_BIN);
    Json init = c.Initialize(work->path());
    EXPECT_EQ(init["result"]["capabilities"]["documentHighlightProvider"], true);
    // Writes a highlight as LINE:FIRST-END and a letter. The line is counted from 1 to match the
    // sources, the characters stay as in the protocol, from 0 with the end excluded. Kind 3 is the
    // protocol's Write and shows as w, another kind as r.
    auto highlights = [&](const std::string &file, int line, const std::string &text) {
        c.Open(At(file));
        const Json r = c.Request("textDocument/documentHighlight", Position(file, line, text));
        std::vector<std::string> got;
        for (const Json &h : r["result"])
            got.push_back(std::to_string(h["range"]["start"]["line"].get<int>() + 1) + ":" +
                          std::to_string(h["range"]["start"]["character"].get<int>()) + "-" +
                          std::to_string(h["range"]["end"]["character"].get<int>()) +
                          (h["kind"] == 3 ? "w" : "r"));
        return Join(got);
    };
    EXPECT_EQ(highlights("uses.asm", 10, "Far"), "10:7-10r 13:7-10r 17:12-15r 29:0-3w 35:15-18r 36:12-15r 42:11-14r");
    EXPECT_EQ(highlights("uses.asm", 25, "wait"), "14:0-5w 25:7-17r 30:9-19r");
    EXPECT_EQ(highlights("scope.asm", 15, ".loop"), "8:0-5w 15:11-16r 21:7-12r");
    EXPECT_EQ(highlights("scope.asm", 31, "ScopeInComment"), "31:0-14w");
}

TEST_F(Lsp, WorkspaceAndDocumentSymbols)
{
    Client c(QUILLMARK_LSP_BIN);
    c.Initialize(work->path());
    // The query differs from the name in case and is only a part of it, so matching ignores case
    // and does not need the whole name.
    Json ex = c.Request("workspace/symbol", {{"query", "main.EX"}})["result"];
    ASSERT_EQ(ex.size(), 1u);
    EXPECT_EQ(ex[0]["name"], "Main.explicit");
    // In the protocol's symbol kinds 12 is a function, used here for a label, and 14 further down
    // is a constant.
    EXPECT_EQ(ex[0]["kind"], 12);
    EXPECT_EQ(Where(ex[0]["location"], work->path()), "rom_labels.asm:14");
    // The answer stops at 500 symbols. BadInput meets the same limit with a query that is not a
    // string.
    EXPECT_EQ(c.Request("workspace/symbol", {{"query", "func_"}})["result"].size(), 500u);
    EXPECT_EQ(c.Request("workspace/symbol", {{"query", "zzz_nothing"}})["result"].size(), 0u);
    Json made = c.Request("workspace/symbol", {{"query", "RATTATA"}})["result"];
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0]["kind"], 14);
    EXPECT_EQ(Where(made[0]["location"], work->path()), "consts.inc:3");

    // The outline is flattened into one string so that order, nesting and lines are compared
    // together. Local labels must appear as children of the label they belong to, under their
    // local part only: Main:9[.loop:11 .explicit:14] means two children below Main.
    c.Open(At("rom_labels.asm"));
    Json outline = c.Request("textDocument/documentSymbol", {{"textDocument", {{"uri", Uri(At("rom_labels.asm"))}}}})["result"];
    // NAME:LINE for each symbol, its children in brackets after it.
    auto entry = [](const Json &d) {
        std::ostringstream s;
        s << d["name"].get<std::string>() << ':' << d["selectionRange"]["start"]["line"].get<int>() + 1;
        return s.str();
    };
    std::ostringstream out;
    for (const Json &d : outline) {
        // tellp is 0 until something has been written, so the first entry gets no space before it.
        out << (out.tellp() > 0 ? " " : "") << entry(d);
        // d is const, and [] on a const object needs the key to exist. So each symbol must carry
        // children, as an empty array where it has none.
        if (d["children"].empty())
            continue;
        out << '[';
        for (size_t k = 0; k < d["children"].size(); ++k)
            out << (k ? " " : "") << entry(d["children"][k]);
        out << ']';
    }
    const std::string shape = out.str();
    EXPECT_EQ(shape, "EntryPoint:4 Main:9[.loop:11 .explicit:14] !0:16 Copy#2:18 Read@HL:20 FarFunc:24[.helper:27] FarData:30");
}

TEST_F(Lsp, Completion)
{
    Client c(QUILLMARK_LSP_BIN);
    c.Initialize(work->path());
    const std::string file = At("typing.asm");
    // Sends the text as a new didOpen for the same URI each time, with no close between; the
    // latest text is the one that must count. The labels are sorted before joining, so these tests
    // do not fix the order in which the server offers them. The second value is isIncomplete,
    // which is read even when there are no items.
    auto complete = [&](const std::string &text, int line, int character) {
        c.Notify("textDocument/didOpen",
                 {{"textDocument", {{"uri", Uri(file)}, {"languageId", "asm"}, {"version", 1}, {"text", text}}}});
        Json r = c.Request("textDocument/completion",
                           {{"textDocument", {{"uri", Uri(file)}}}, {"position", {{"line", line}, {"character", character}}}});
        std::vector<std::string> labels;
        for (const Json &item : r["result"]["items"])
            labels.push_back(item["label"]);
        std::sort(labels.begin(), labels.end());
        return std::make_pair(Join(labels), r["result"]["isIncomplete"].get<bool>());
    };
    // The character is the cursor's place just after what was typed: four spaces, "call " and
    // "Main." make 14.
    EXPECT_EQ(complete("    call Main.\n", 0, 14).first, "Main.explicit Main.loop");
    EXPECT_EQ(complete("    call Read\n", 0, 13).first, "Read@HL");
    // After a dot: the local labels of the scope, by their local part.
    EXPECT_EQ(complete("Main:\n    jr .\n", 1, 8).first, ".explicit .loop");
    EXPECT_EQ(complete("FarFunc:\n    call .h\n", 1, 11).first, ".helper");
    // No label here holds a space, so 199 spaces mean 200 labels. At least 500 symbols match func_
    // in the test above, so the list was cut, and isIncomplete must tell the client to ask again
    // as more is typed.
    auto many = complete("    call Func_\n", 0, 14);
    EXPECT_EQ(std::count(many.first.begin(), many.first.end(), ' ') + 1, 200);
    EXPECT_TRUE(many.second);
    EXPECT_EQ(complete("    call Zzz\n", 0, 12).first, "");
}

// "９" and "ゃ" before the name, as charmap lines hold them: three bytes
// of UTF-8 each and one UTF-16 unit; an emoji, four bytes and two units.
TEST_F(Lsp, PositionsInUtf16AndUtf8)
{
    const std::string text = "    db \"９ゃ\U0001F600\", Main ; x\n";
    const std::string file = At("charmap.asm");
    for (bool utf8 : {false, true}) {
        Client c(QUILLMARK_LSP_BIN);
        // The client that offers nothing gets UTF-16, the other one UTF-8; the same text is then
        // asked about in both units.
        Json caps = utf8 ? Json{{"general", {{"positionEncodings", {"utf-8"}}}}} : Json::object();
        c.Initialize(work->path(), Json::object(), caps);
        c.Notify("textDocument/didOpen",
                 {{"textDocument", {{"uri", Uri(file)}, {"languageId", "asm"}, {"version", 1}, {"text", text}}}});
        // Up to and including the opening quote there are 8 characters of one byte. In UTF-8 the
        // name starts at 8+3+3+4+3 = 21, in UTF-16 at 8+1+1+2+3 = 15. A server that mixed up the
        // units would land elsewhere on the line.
        const size_t bytes = text.find("Main");
        const size_t character = utf8 ? bytes : 7 + 1 + 1 + 1 + 2 + 3;  // "    db \"" then ９ ゃ 😀 and "\", "
        Json r = c.Request("textDocument/definition",
                           {{"textDocument", {{"uri", Uri(file)}}}, {"position", {{"line", 0}, {"character", character}}}});
        EXPECT_EQ(Join(Places(r["result"])), "rom_labels.asm:9") << (utf8 ? "utf-8" : "utf-16");
        // The cursor is two characters into Main, but the range must still run from the name's
        // first character to its end, counted in the agreed unit.
        Json h = c.Request("textDocument/hover",
                           {{"textDocument", {{"uri", Uri(file)}}}, {"position", {{"line", 0}, {"character", character + 2}}}});
        EXPECT_EQ(h["result"]["range"]["start"]["character"], character);
        EXPECT_EQ(h["result"]["range"]["end"]["character"], character + 4);
        // Beyond the document: empty results. (Beyond the line is its end,
        // on "x", which has no tag.)
        for (Json pos : {Json{{"line", 0}, {"character", 999}}, Json{{"line", 99}, {"character", 0}}}) {
            // The empty answer depends on the method: definition and references give an empty
            // array, hover gives null.
            Json params = {{"textDocument", {{"uri", Uri(file)}}}, {"position", pos}};
            EXPECT_EQ(c.Request("textDocument/definition", params)["result"], Json::array());
            EXPECT_TRUE(c.Request("textDocument/hover", params)["result"].is_null());
            params["context"] = {{"includeDeclaration", true}};
            EXPECT_EQ(c.Request("textDocument/references", params)["result"], Json::array());
        }
    }
}

// The text that the client sent counts, not the file on the disk: the
// name under the cursor, and the scope of a local name.
TEST_F(Lsp, DocumentsFromTheClient)
{
    Client c(QUILLMARK_LSP_BIN);
    c.Initialize(work->path());
    auto definition = [&](const std::string &uri, int line, int character) {
        Json at = {{"textDocument", {{"uri", uri}}}, {"position", {{"line", line}, {"character", character}}}};
        return Join(Places(c.Request("textDocument/definition", at)["result"]));
    };
    const std::string rom = Uri(At("rom_labels.asm"));
    std::string text = ReadText(At("rom_labels.asm"));
    c.Notify("textDocument/didOpen", {{"textDocument", {{"uri", rom}, {"languageId", "asm"}, {"version", 1}, {"text", text}}}});
    EXPECT_EQ(definition(rom, 12, 11), "rom_labels.asm:11");
    // Exactly the 16 characters of the old instruction are replaced, and no line is added or
    // removed. The same position therefore falls on the new name, whose definition is still looked
    // up in the tags file.
    text.replace(text.find("    jr nz, .loop"), 16, "    jr nz, Copy#2");
    c.Notify("textDocument/didChange", {{"textDocument", {{"uri", rom}, {"version", 2}}}, {"contentChanges", {{{"text", text}}}}});
    EXPECT_EQ(definition(rom, 12, 11), "rom_labels.asm:18") << "the unsaved text's name";
    c.Notify("textDocument/didClose", {{"textDocument", {{"uri", rom}}}});

    // Both texts ask about .ret at the same position; only the label above it differs. Going from
    // Func_00_01 to Func_00_02 must move the answer from big.asm:10 to big.asm:14.
    const std::string scoped = Uri(At("scoped.asm"));
    c.Notify("textDocument/didOpen", {{"textDocument",
        {{"uri", scoped}, {"languageId", "asm"}, {"version", 1}, {"text", "Func_00_01:\n    jr .ret\n"}}}});
    EXPECT_EQ(definition(scoped, 1, 8), "big.asm:10");
    c.Notify("textDocument/didChange", {{"textDocument", {{"uri", scoped}, {"version", 2}}},
                                        {"contentChanges", {{{"text", "Func_00_02:\n    jr .ret\n"}}}}});
    EXPECT_EQ(definition(scoped, 1, 8), "big.asm:14") << "the unsaved text's scope";
}

// Rebuilt files are read again on the next request; missing ones give
// empty answers and one message.
TEST_F(Lsp, FilesReadAgainAndMissing)
{
    testenv::TempDir live;
    const std::string src = live / "src.asm";
    testenv::WriteFile(src, "; live\nLive:\n    jp Live\n\nLive2:\nLive3:\n");
    Client c(QUILLMARK_LSP_BIN);
    c.Initialize(live.path());
    c.Open(src);
    Json at = {{"textDocument", {{"uri", Uri(src)}}}, {"position", {{"line", 2}, {"character", 8}}}};
    auto defs = [&] { return Join(Places(c.Request("textDocument/definition", at)["result"])); };
    // Asked twice on purpose: both answers are empty, but the missing tags file may be reported
    // only once.
    EXPECT_EQ(defs(), "");
    EXPECT_EQ(defs(), "");
    std::vector<std::string> logs = testlsp::LogMessages(c.notes);
    EXPECT_EQ(std::count_if(logs.begin(), logs.end(), [](const std::string &m) { return m.find("No tags file") != std::string::npos; }), 1);
    testenv::WriteFile(live / "tags", "Live\tsrc.asm\t2;\"\tf\n");
    const std::string base = live.path();
    // Without arguments this asks for the definition at the jump; a null params stands for at. The
    // same lambda serves references with other params.
    auto where = [&](const char *method = "textDocument/definition", const Json &params = nullptr) {
        const Json r = c.Request(method, params.is_null() ? at : params);
        std::vector<std::string> p;
        for (const Json &l : r["result"])
            p.push_back(Where(l, base));
        return Join(p);
    };
    EXPECT_EQ(where(), "src.asm:2");
    testenv::WriteFile(live / "tags", "Live\tsrc.asm\t5;\"\tf\nOther\tsrc.asm\t6;\"\tf\n");
    EXPECT_EQ(where(), "src.asm:5") << "another size";
    testenv::WriteFile(live / "tags", "Live\tsrc.asm\t6;\"\tf\nOther\tsrc.asm\t5;\"\tf\n");
    // The rewritten file swaps 5 and 6 and so keeps its size, which leaves the modification time
    // as the sign of a change. That is set five seconds ahead, as two quick writes could otherwise
    // carry the same time; UTIME_OMIT leaves the access time alone.
    struct timespec later[2] = {{0, UTIME_OMIT}, {time(nullptr) + 5, 0}};
    utimensat(AT_FDCWD, (live / "tags").c_str(), later, 0);
    EXPECT_EQ(where(), "src.asm:6") << "the same size, another time";
    testenv::WriteFile(live / "uses", "Live\tsrc.asm\t3;\"\tr\n");
    Json refs = at;
    refs["context"] = {{"includeDeclaration", false}};
    // The recorded use, and the text's Live: (the tags file says line 6).
    EXPECT_EQ(where("textDocument/references", refs), "src.asm:2 src.asm:3");
    // Settings: another tags file, from the configuration.
    testenv::WriteFile(live / "other.tags", "Live\tsrc.asm\t1;\"\tf\n");
    // The setting changes while the server runs and must hold from the next request on. The name
    // is relative to the workspace folder.
    c.Notify("workspace/didChangeConfiguration", {{"settings", {{"quillmark", {{"tagsFile", "other.tags"}}}}}});
    EXPECT_EQ(where(), "src.asm:1");
    c.Request("shutdown", nullptr);
    c.Notify("exit", nullptr);
    EXPECT_EQ(c.Wait(), 0);

    // The same setting given at the start, as initialization options. where is bound to the first
    // client, so the places are collected by hand for this one.
    Client d(QUILLMARK_LSP_BIN);
    d.Initialize(live.path(), {{"tagsFile", "other.tags"}, {"usesFile", "none"}});
    d.Open(src);
    Json r = d.Request("textDocument/definition", at);
    std::vector<std::string> q;
    for (const Json &l : r["result"])
        q.push_back(Where(l, base));
    EXPECT_EQ(Join(q), "src.asm:1");
    // No uses file: the text alone (other.tags puts Live on line 1).
    refs["context"] = {{"includeDeclaration", false}};
    std::vector<std::string> u;
    const Json used = d.Request("textDocument/references", refs);
    for (const Json &l : used["result"])
        u.push_back(Where(l, base));
    EXPECT_EQ(Join(u), "src.asm:2 src.asm:3");
}

// Definitions at positions of a text the client sent (line, character).
class Edges : public Lsp {
protected:
    // Opens path with the given text and asks at a position counted from 0. The text lives only in
    // the message, while the definitions come from the shared workspace's tags, so the expected
    // places are lines of its sources and not of the text sent.
    static std::string DefinitionIn(Client &c, const std::string &path, const std::string &text, int line, int character)
    {
        c.Notify("textDocument/didOpen",
                 {{"textDocument", {{"uri", Uri(path)}, {"languageId", "asm"}, {"version", 1}, {"text", text}}}});
        Json at = {{"textDocument", {{"uri", Uri(path)}}}, {"position", {{"line", line}, {"character", character}}}};
        return Join(Places(c.Request("textDocument/definition", at)["result"]));
    }
};

// A line ends at \n, \r\n or a lone \r; a character past a line's end is
// its end.
TEST_F(Edges, LineEndsAndPositionsPastTheEnd)
{
    Client c(QUILLMARK_LSP_BIN);
    c.Initialize(work->path());
    const std::string file = At("typed.asm");
    for (const char *text : {"Main:\r.loop\r    jr .loop\r", "Main:\r\n.loop\n    jr .loop\r", "Main:\n.x\r    jr .loop"})
        EXPECT_EQ(DefinitionIn(c, file, text, 2, 9), "rom_labels.asm:11") << testing::PrintToString(text);
    // Character 100 is taken as 11, the end of the line without its \r. The cursor then stands
    // just after Main, which still counts as being on the name.
    EXPECT_EQ(DefinitionIn(c, file, "    jp Main\r", 0, 100), "rom_labels.asm:9");
    EXPECT_EQ(DefinitionIn(c, file, "Main", 0, 100), "rom_labels.asm:9");
    Json r = c.Request("textDocument/completion",
                       {{"textDocument", {{"uri", Uri(file)}}}, {"position", {{"line", 0}, {"character", 100}}}});
    ASSERT_FALSE(r["result"]["items"].empty());
    // The document is now the bare "Main", so the edit must end at 4, the end of the line, and not
    // at the 100 that was asked for.
    EXPECT_EQ(r["result"]["items"][0]["textEdit"]["range"]["end"]["character"], 4);
}

// Another tool's lines beside quillmark's: ?pattern? goes to the last
// line that matches, as in Vim, /pattern/ to the first; a line of any
// length is read, in the tags and the uses file.
TEST_F(Edges, PatternsAndLongLines)
{
    testenv::TempDir live;
    testenv::WriteFile(live / "src.asm", "; x\nDup:\n    jp Dup\n\nDup:\nLong:\n");
    // Makes the lines that hold it longer than 4096 bytes, so reading in pieces of that size would
    // split them.
    const std::string longTail = std::string(4100, 'y');
    testenv::WriteFile(live / "tags", "Back\tsrc.asm\t?^Dup:$?;\"\tf\nFore\tsrc.asm\t/^Dup:$/;\"\tf\n"
                                      "Long\tsrc.asm\t6;\"\tf\tsignature:" + longTail + "\n");
    // This line ends in \r\n, unlike those of the tags file, and must be read all the same.
    testenv::WriteFile(live / "uses", "Long\tsrc.asm\t3;\"\tr\tsignature:" + longTail + "\r\n");
    Client c(QUILLMARK_LSP_BIN);
    c.Initialize(live.path());
    const std::string file = live / "typed.asm";
    EXPECT_EQ(Where(c.Request("workspace/symbol", {{"query", "Back"}})["result"][0]["location"], live.path()), "src.asm:5");
    EXPECT_EQ(Where(c.Request("workspace/symbol", {{"query", "Fore"}})["result"][0]["location"], live.path()), "src.asm:2");
    c.Notify("textDocument/didOpen",
             {{"textDocument", {{"uri", Uri(file)}, {"languageId", "asm"}, {"version", 1}, {"text", "    jp Long\n"}}}});
    Json at = {{"textDocument", {{"uri", Uri(file)}}}, {"position", {{"line", 0}, {"character", 8}}}};
    std::vector<std::string> defs, uses;
    const Json found = c.Request("textDocument/definition", at);
    for (const Json &l : found["result"])
        defs.push_back(Where(l, live.path()));
    at["context"] = {{"includeDeclaration", false}};
    const Json used = c.Request("textDocument/references", at);
    for (const Json &l : used["result"])
        uses.push_back(Where(l, live.path()));
    EXPECT_EQ(Join(defs), "src.asm:6");
    // The recorded use, and the open document, which counts unsaved.
    EXPECT_EQ(Join(uses), "src.asm:3 typed.asm:1");
}

// The hover shows at most 20 comment lines above a definition, and says
// how many more there are; a source over 64 MiB is not read, logged once.
TEST_F(Edges, HoverSizeAndLargeSources)
{
    testenv::TempDir live;
    std::string src;
    for (int i = 0; i < 200000; ++i)
        src += "; comment " + std::to_string(i) + "\n";
    src += "Big:\n";
    testenv::WriteFile(live / "src.asm", src);
    testenv::WriteFile(live / "huge.asm", "");
    ASSERT_EQ(truncate((live / "huge.asm").c_str(), (off_t{64} << 20) + 1), 0);
    testenv::WriteFile(live / "tags", "Big\tsrc.asm\t200001;\"\tf\nHuge\thuge.asm\t1;\"\tf\n");
    Client c(QUILLMARK_LSP_BIN);
    c.Initialize(live.path());
    const std::string file = live / "typed.asm";
    c.Notify("textDocument/didOpen",
             {{"textDocument", {{"uri", Uri(file)}, {"languageId", "asm"}, {"version", 1}, {"text", "    jp Big\n    jp Huge\n"}}}});
    auto hover = [&](int line) {
        Json at = {{"textDocument", {{"uri", Uri(file)}}}, {"position", {{"line", line}, {"character", 8}}}};
        return c.Request("textDocument/hover", at)["result"]["contents"]["value"].get<std::string>();
    };
    const std::string big = hover(0);
    std::string shown;
    // The last 20 comments are 199980 to 199999. That leaves 200000 - 20 = 199980 above them, so
    // the count in the heading equals the first number shown.
    for (int i = 199980; i < 200000; ++i)
        shown += "; comment " + std::to_string(i) + "\n";
    EXPECT_NE(big.find("The last 20 comment lines, 199980 more above:\n\n```rgbds\n" + shown + "Big:\n```"), std::string::npos)
        << big.substr(0, 400);
    EXPECT_EQ(big.find("; comment 199979"), std::string::npos);
    // Each shown comment is 17 bytes, some 340 for all 20, so the bound leaves ample room for the
    // rest of the hover but none for the whole comment block.
    EXPECT_LT(big.size(), 2000u);

    // The place comes from the tags file and is shown even though the source is not read; only the
    // block of source is missing. It is asked twice so that the single log entry below means
    // something.
    for (int i = 0; i < 2; ++i) {
        const std::string huge = hover(1);
        EXPECT_NE(huge.find("` huge.asm:1 `"), std::string::npos) << huge;
        EXPECT_EQ(huge.find("```rgbds"), std::string::npos) << huge;
    }
    // The outline of the oversized file is empty, although the tags file has a symbol in it.
    Json outline = c.Request("textDocument/documentSymbol", {{"textDocument", {{"uri", Uri(live / "huge.asm")}}}});
    EXPECT_EQ(outline["result"], Json::array());
    std::vector<std::string> logs = testlsp::LogMessages(c.notes);
    EXPECT_EQ(std::count_if(logs.begin(), logs.end(),
                            [](const std::string &m) { return m.find("huge.asm is larger than 64 MiB") != std::string::npos; }),
              1);
}

// A workspace folder is one folder however it is spelled: a trailing /,
// escapes in either case, a symbolic link to it.
TEST_F(Edges, FolderIdentity)
{
    testenv::TempDir live;
    // The bracket has to be escaped in a URI, which gives the folder spellings that differ only in
    // the case of the hex digits.
    const std::string real = live / "a[b", other = live / "other";
    ASSERT_EQ(mkdir(real.c_str(), 0755), 0);
    ASSERT_EQ(mkdir(other.c_str(), 0755), 0);
    ASSERT_EQ(symlink("a[b", (live / "link").c_str()), 0);
    testenv::WriteFile(real + "/src.asm", "Here:\n    jp Here\n");
    testenv::WriteFile(real + "/tags", "Here\tsrc.asm\t1;\"\tf\n");
    // Defines the same name as the first folder, so the number of results tells how many folders
    // are in use. The source named here does not exist; symbols are listed from the tags file
    // alone.
    testenv::WriteFile(other + "/tags", "Here\tthere.asm\t7;\"\tf\n");
    // Writes the initialize request out because the tests need to pass several folder URIs exactly
    // as spelled.
    auto start = [&](Client &c, const std::vector<std::string> &uris) {
        Json list = Json::array();
        for (const std::string &u : uris)
            list.push_back({{"uri", u}, {"name", u}});
        c.Request("initialize", {{"processId", nullptr}, {"capabilities", Json::object()}, {"workspaceFolders", list}});
        c.Notify("initialized", Json::object());
    };
    auto defs = [&](Client &c, const std::string &path) {
        c.Open(path);
        Json at = {{"textDocument", {{"uri", Uri(path)}}}, {"position", {{"line", 1}, {"character", 8}}}};
        const Json found = c.Request("textDocument/definition", at);
        std::vector<std::string> places;
        for (const Json &l : found["result"])
            places.push_back(Where(l, live.path()));
        return Join(places);
    };
    const std::string upper = Uri(real), lower = "file://" + live.path() + "/a%5bb";
    {
        Client c(QUILLMARK_LSP_BIN);
        // Three spellings of one folder. Taken for separate folders they would each bring the tag
        // for Here, and both checks below would see it more than once.
        start(c, {upper, upper + "/", lower});
        EXPECT_EQ(defs(c, real + "/src.asm"), "a%5Bb/src.asm:1");
        EXPECT_EQ(c.Request("workspace/symbol", {{"query", "Here"}})["result"].size(), 1u);
    }
    {
        Client c(QUILLMARK_LSP_BIN);
        // The folder is added with a trailing slash and removed by a spelling with neither the
        // slash nor the same escape. It must be recognised, which leaves only the other folder's
        // symbol.
        start(c, {upper + "/", Uri(other)});
        c.Notify("workspace/didChangeWorkspaceFolders",
                 {{"event", {{"added", Json::array()}, {"removed", {{{"uri", lower}, {"name", "x"}}}}}}});
        Json symbols = c.Request("workspace/symbol", {{"query", "Here"}})["result"];
        ASSERT_EQ(symbols.size(), 1u);
        EXPECT_EQ(Where(symbols[0]["location"], live.path()), "other/there.asm:7");
    }
    {
        Client c(QUILLMARK_LSP_BIN);
        // The workspace is given through the link. A document opened by its real path must still
        // be matched to that folder, and the answer names the file the way the client named the
        // folder, through the link.
        start(c, {Uri(live / "link"), Uri(other)});
        EXPECT_EQ(defs(c, real + "/src.asm"), "link/src.asm:1");
        EXPECT_EQ(defs(c, live / "link/src.asm"), "link/src.asm:1");
    }
}

TEST_F(Lsp, BadInput)
{
    Client c(QUILLMARK_LSP_BIN);
    // Before initialize.
    Json early = c.Request("textDocument/definition", {{"textDocument", {{"uri", "file:///x.asm"}}}, {"position", {{"line", 0}, {"character", 0}}}});
    EXPECT_EQ(early["error"]["code"], -32002);
    c.Initialize(work->path());
    // Invalid JSON, then a body that is JSON but no request.
    c.WriteRaw("Content-Length: 9\r\n\r\n{\"id\": 1,");
    Json parse = c.Next();
    EXPECT_EQ(parse["error"]["code"], -32700);
    EXPECT_TRUE(parse["id"].is_null());
    // Has an id but no method, so it is an invalid request (-32600) and not an unknown one
    // (-32601). The array below is refused as a whole with one answer.
    c.Send({{"jsonrpc", "2.0"}, {"id", 7}, {"params", {}}});
    EXPECT_EQ(c.Next()["error"]["code"], -32600);
    c.Send(Json::array({1, 2}));
    EXPECT_EQ(c.Next()["error"]["code"], -32600);
    // Unknown methods: an error for a request, nothing for a notification.
    EXPECT_EQ(c.Request("textDocument/formatting", Json::object())["error"]["code"], -32601);
    c.Notify("something/unknown", Json::object());
    c.Notify("$/cancelRequest", {{"id", 3}});
    // Broken headers: a message, and the next request is answered.
    for (const std::string &broken :
         {std::string("no colon here\r\n\r\n"), std::string("Content-Type: x\r\n\r\n"),
          std::string("Content-Length: ten\r\n\r\n"), std::string("Content-Length: 99999999999999999999999\r\n\r\n"),
          std::string("Content-Length: ") + std::to_string((64u << 20) + 1) + "\r\n\r\n" + std::string((64u << 20) + 1, 'x')}) {
        // After each broken header an ordinary request must be answered, which shows that the
        // server found the start of the next message again. The last case really sends its
        // 67108865 bytes of body, and the server has to get past them.
        c.WriteRaw(broken);
        Json answer = c.Request("workspace/symbol", {{"query", "Main.explicit"}});
        EXPECT_EQ(answer["result"].size(), 1u) << broken.substr(0, 40);
    }
    std::vector<std::string> logs = testlsp::LogMessages(c.notes);
    // One message for each of the five broken headers in the loop.
    EXPECT_EQ(std::count_if(logs.begin(), logs.end(), [](const std::string &m) { return m.find("was not read") != std::string::npos; }),
              5);
    // A body that lacks its Content-Length, then a good message: the good
    // one is read from its header on the same line.
    c.WriteRaw("X-Broken: 1\r\n\r\n{\"jsonrpc\":\"2.0\",\"id\":90,\"method\":\"shutdown\"}");
    Json late = c.Request("workspace/symbol", {{"query", "Main.explicit"}});
    EXPECT_EQ(late["result"].size(), 1u);
    // Params of the wrong shape: an empty answer, not a crash.
    EXPECT_EQ(c.Request("textDocument/definition", {{"textDocument", 5}})["result"], Json::array());
    EXPECT_EQ(c.Request("textDocument/definition", {{"position", {{"line", -1}, {"character", "x"}}}})["result"], Json::array());
    // A query of the wrong type does not fail: it brings the full 500 symbols that an answer may
    // hold.
    EXPECT_EQ(c.Request("workspace/symbol", {{"query", 12}})["result"].size(), 500u);
    c.Request("shutdown", nullptr);
    // Once shut down, the server still answers, but only to refuse; exit then ends it with status
    // 0 in spite of the errors before.
    EXPECT_EQ(c.Request("workspace/symbol", {{"query", "x"}})["error"]["code"], -32600);
    c.Notify("exit", nullptr);
    EXPECT_EQ(c.Wait(), 0);
}

}  // namespace
