// quillmark-lsp --query: the one-shot answers that editors without a
// language client read, on the editors' workspace. They must be the
// session's own: the shared cases give the same places as over the
// protocol, each printed as FILE:LINE:COLUMN:TEXT.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "lspclient.h"
#include "process.h"

namespace {

class Query : public ::testing::Test {
protected:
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

    // Runs the query in the workspace, with input on its standard input
    // when given.
    static testenv::Result Ask(const std::vector<std::string> &args, const std::string *input = nullptr,
                               const std::string &cwd = "")
    {
        std::vector<std::string> argv = {"/bin/sh", "-c",
                                         input ? "printf %s \"$0\" | \"$@\"" : "\"$@\"", input ? *input : "-",
                                         QUILLMARK_LSP_BIN, "--query"};
        argv.insert(argv.end(), args.begin(), args.end());
        testenv::RunOptions opts;
        opts.cwd = cwd.empty() ? work->path() : cwd;
        return testenv::RunProgram(argv, opts);
    }

    // The line and byte column (from 1) of text on line of file.
    static std::string Column(const std::string &file, int line, const std::string &text)
    {
        std::istringstream in(testenv::ReadFile(*work / file));
        std::string l;
        for (int i = 0; i < line; ++i)
            std::getline(in, l);
        size_t col = l.find(text);
        EXPECT_NE(col, std::string::npos) << text << " in " << file << ":" << line;
        return std::to_string(col + 1);
    }

    // The FILE:LINE of each answer line, joined by spaces.
    static std::string Places(const std::string &out)
    {
        std::istringstream in(out);
        std::string joined;
        for (std::string l; std::getline(in, l);) {
            size_t first = l.find(':');
            size_t second = l.find(':', first + 1);
            if (!joined.empty())
                joined += ' ';
            joined.append(l, 0, second);
        }
        return joined;
    }

    static testenv::TempDir *work;
};

testenv::TempDir *Query::work = nullptr;

TEST_F(Query, TheSharedCasesAnswerAsOverTheProtocol)
{
    for (const char *table : {"definition_cases.tsv", "uses_cases.tsv"}) {
        const std::string kind = std::string(table) == "uses_cases.tsv" ? "references" : "definition";
        for (const auto &row : testlsp::ReadCases(testlsp::EditorsFile(table))) {
            const std::string &what = row[0], &file = row[1], &line = row[2], &text = row[3], &want = row[4];
            auto r = Ask({kind, file, line, Column(file, std::stoi(line), text)});
            EXPECT_EQ(r.status, 0) << what << ": " << r.err;
            EXPECT_EQ(Places(r.out), want) << kind << ": " << what;
        }
    }
}

TEST_F(Query, EachPlaceWithTheColumnOfTheNameAndItsLine)
{
    auto r = Ask({"definition", "rom_labels.asm", "13", Column("rom_labels.asm", 13, ".loop")});
    EXPECT_EQ(r.out, "rom_labels.asm:11:1:.loop\n");
    // Uses written out as Scope.wait: the column is that of the whole name.
    r = Ask({"references", "uses.asm", "14", Column("uses.asm", 14, ".wait")});
    EXPECT_EQ(r.out, "uses.asm:25:8:    jr Start.wait\nuses.asm:30:10:    call Start.wait\n");
}

// The names that Vim's tag jump looks up: a local .x as the Scope.x that
// the tags hold, under the scope of its line.
TEST_F(Query, NamesThatTheTagsHold)
{
    struct {
        const char *file;
        int line;
        const char *text;
        const char *names;
    } cases[] = {
        {"rom_labels.asm", 13, ".loop", ".loop\nMain.loop\nMain.loop\n"},
        {"rom_labels.asm", 6, "Main", "Main\nMain\nMain\n"},
        {"refs.asm", 17, ".ret", ".ret\nFunc_00_01.ret\nFunc_00_01.ret\n"},
        {"refs.asm", 5, "Main.explicit", "Main.explicit\nMain.explicit\nMain.explicit\n"},
        {"refs.asm", 8, "NoSuchLabel", "NoSuchLabel\nNoSuchLabel\n"},
        {"refs.asm", 10, ".nowhere", ".nowhere\nRefs.nowhere\n"},
        {"refs.asm", 3, "SECTION", "SECTION\nSECTION\n"},
    };
    for (const auto &c : cases) {
        auto r = Ask({"name", c.file, std::to_string(c.line), Column(c.file, c.line, c.text)});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, c.names) << c.file << ":" << c.line << " " << c.text;
    }
}

// An unsaved buffer is given on standard input: its scopes and names are
// the buffer's, as for an open document, whether or not the file exists.
TEST_F(Query, TheBufferFromStandardInput)
{
    const std::string buffer = "SECTION \"B\", ROM0\nScopeWait:\n.loop\n    jr .loop\n    jp Main\n";
    auto r = Ask({"name", "--stdin", "rom_labels.asm", "4", "9"}, &buffer);
    EXPECT_EQ(r.out, ".loop\nScopeWait.loop\nScopeWait.loop\n") << r.err;
    r = Ask({"definition", "--stdin", "rom_labels.asm", "5", "9"}, &buffer);
    EXPECT_EQ(Places(r.out), "rom_labels.asm:9") << r.err;
    // A new file, in a folder that does not exist yet: answered from the
    // tags of the folder above it.
    r = Ask({"definition", "--stdin", "new/folder/new.asm", "5", "9"}, &buffer);
    EXPECT_EQ(Places(r.out), "rom_labels.asm:9") << r.err;
    // Run from a folder that does not hold them, the places are named whole.
    r = Ask({"definition", "--stdin", *work / "new.asm", "5", "9"}, &buffer, "/");
    EXPECT_EQ(Places(r.out), *work / "rom_labels.asm" + ":9") << r.err;
}

// A name asked about by itself, as :QuillmarkUses NAME does: under no
// scope, wherever the cursor is.
TEST_F(Query, ANameByItself)
{
    auto r = Ask({"references", "--name", "FarTarget", "refs.asm", "8", "1"});
    EXPECT_EQ(Places(r.out), "imports.asm:6 imports.asm:8 imports.asm:14") << r.err;
    r = Ask({"name", "--name", "Main.explicit", "refs.asm", "8", "1"});
    EXPECT_EQ(r.out, "Main.explicit\nMain.explicit\nMain.explicit\n");
    // A lone local: every Scope.wait.
    r = Ask({"references", "--name", ".wait", "refs.asm", "8", "1"});
    EXPECT_EQ(Places(r.out), "uses.asm:25 uses.asm:30") << r.err;
}

TEST_F(Query, EveryNameOfTheTags)
{
    auto r = Ask({"names", "refs.asm"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("\nMain\nMain.explicit\nMain.loop\n"), std::string::npos);
    EXPECT_EQ(r.out.find("Main\nMain\n"), std::string::npos) << "each name once";
}

TEST_F(Query, TheFolderAndTheFilesNamedByOptions)
{
    testenv::TempDir other;
    testenv::WriteFile(other / "a.asm", "Here:\n    jp Here\n");
    testenv::WriteFile(other / "my.tags", "Here\ta.asm\t1;\"\tf\n");
    auto r = Ask({"definition", "--folder", other.path(), "--tags-file", "my.tags", other / "a.asm", "2", "9"});
    EXPECT_EQ(r.out, other / "a.asm" + ":1:1:Here:\n") << r.err;
    // Without the option the file's folder holds no tags: nothing, and the
    // reason said.
    r = Ask({"definition", other / "a.asm", "2", "9"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("tags"), std::string::npos) << r.err;
}

// In the rename project, with its symbol files: an address, and a label's
// callers and callees, each line with its text.
TEST_F(Query, AddressesCallersAndCallees)
{
    testenv::TempDir ren;
    std::string err;
    ASSERT_TRUE(testlsp::MakeRenameWorkspace(ren.path(), &err)) << err;
    auto r = Ask({"address", "main.asm", "$01:$4013"}, nullptr, ren.path());
    EXPECT_EQ(r.out, "engine/player.asm:12:1:PlayerStep+$2 $01:$4013\n") << r.err;
    r = Ask({"address", "main.asm", "03:4000"}, nullptr, ren.path());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "") << "no label in bank 3";
    r = Ask({"callers", "home/sound.asm", "2", "1"}, nullptr, ren.path());
    EXPECT_EQ(r.out, "data/pointers.asm:3:44:RoutinePointers: \tdw Start, MainLoop, CopyBytes, FillBytes, PlaySound\n"
                     "engine/battle.asm:3:7:StartBattle: \tcall PlaySound\n"
                     "engine/menu.asm:2:2:OpenMenu: \tmenu_sound\n"
                     "engine/menu.asm:6:2:OpenMenu: \tmenu_sound\n"
                     "include/macros.inc:20:7:include/macros.inc: \tcall PlaySound\n")
        << r.err;
    r = Ask({"callees", "engine/items.asm", "2", "3"}, nullptr, ren.path());
    EXPECT_EQ(r.out, "data/items.asm:1:1:ItemHandlers::\n") << r.err;
    // From a place that names the label: the same label's callers.
    EXPECT_EQ(Ask({"callers", "engine/player.asm", "7", "12"}, nullptr, ren.path()).out,
              "engine/player.asm:7:10:UpdatePlayer: \tfarcall StartBattle\n");
}

TEST_F(Query, UsageErrors)
{
    for (const std::vector<std::string> &args : std::vector<std::vector<std::string>>{
             {},
             {"definition", "a.asm", "1"},
             {"hover", "a.asm", "1", "1"},
             {"definition", "a.asm", "0", "1"},
             {"definition", "a.asm", "1", "x"},
             {"definition", "--folder"},
             {"definition", "--bogus", "a.asm", "1", "1"},
             {"names"},
             {"names", "a.asm", "1", "1"},
             {"address", "a.asm"},
             {"address", "a.asm", "1", "1"},
             {"callers", "a.asm", "1"},
         }) {
        auto r = Ask(args);
        EXPECT_EQ(r.status, 2) << testing::PrintToString(args);
        EXPECT_NE(r.err.find("usage: quillmark-lsp --query"), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
    }
}

}  // namespace
