// The engine's workspace and features over a disk held in memory: the
// folders, their tags and uses files and sources as the Disk interface
// gives them, read again when they change, and requests answered from
// them, with no file on the real disk.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "lsp/features/requests.h"
#include "lsp/features/session.h"
#include "lsp/workspace/documents.h"
#include "lsp/workspace/folders.h"
#include "lsp/workspace/sources.h"
#include "lsp/workspace/workspace.h"
#include "objwriter.h"

namespace {

// Files by path, each with a time that a write moves on.
class MemoryDisk : public Disk {
public:
    void Write(const std::string &path, const std::string &text)
    {
        files_[path] = {text, ++clock_};
    }
    bool Stamp(const std::string &path, int64_t *mtime, int64_t *size) override
    {
        auto at = files_.find(path);
        if (at == files_.end())
            return false;
        *mtime = at->second.mtime;
        *size = static_cast<int64_t>(at->second.text.size());
        return true;
    }
    bool Read(const std::string &path, std::string *text) override
    {
        ++reads;
        auto at = files_.find(path);
        if (at == files_.end())
            return false;
        // A read that fails part way: what came before the error is there.
        if (failing.count(path)) {
            *text += at->second.text.substr(0, at->second.text.size() / 2);
            return false;
        }
        *text += at->second.text;
        return true;
    }
    std::set<std::string> failing;
    std::vector<std::string> FilesBelow(const std::string &folder, const std::vector<std::string> &suffixes) override
    {
        std::vector<std::string> found;
        for (const auto &[path, file] : files_)
            if (path.compare(0, folder.size() + 1, folder + "/") == 0 && path.find("/.", folder.size()) == std::string::npos)
                for (const std::string &s : suffixes)
                    if (path.size() > s.size() && path.compare(path.size() - s.size(), s.size(), s) == 0)
                        found.push_back(path);
        return found;
    }
    std::vector<std::string> FilesIn(const std::string &folder, const std::vector<std::string> &suffixes) override
    {
        std::vector<std::string> found;
        for (std::string &path : FilesBelow(folder, suffixes))
            if (path.find('/', folder.size() + 1) == std::string::npos)
                found.push_back(std::move(path));
        return found;
    }
    std::string RealPath(const std::string &path) override
    {
        return path;
    }
    int reads = 0;

private:
    struct File {
        std::string text;
        int64_t mtime;
    };
    std::map<std::string, File> files_;
    int64_t clock_ = 0;
};

struct Logged {
    std::vector<std::string> messages;
    LogFunction Function()
    {
        return [this](int, const std::string &m) { messages.push_back(m); };
    }
};

TextPosition At(const std::string &uri, uint32_t line, uint32_t character)
{
    return {uri, line, character};
}

// The path:line (from 1) of each place.
std::vector<std::string> Places(const std::vector<Place> &found)
{
    std::vector<std::string> places;
    for (const Place &p : found)
        places.push_back(p.path + ":" + std::to_string(p.line + 1));
    return places;
}

// A session over a disk in memory.
class Workspace : public ::testing::Test {
protected:
    MemoryDisk disk;
    Session session{disk};
    Logged log;
};

TEST_F(Workspace, TheTagsFileFromTheDiskAgainWhenItChanges)
{
    SetFolders(session.workspace, {"file:///p"});
    disk.Write("/p/main.asm", "Main:\n    jp Main\nOther:\n");
    Request rq(session, log.Function());
    EXPECT_TRUE(Places(Definition(rq, At("file:///p/main.asm", 1, 8))).empty());
    ASSERT_EQ(log.messages.size(), 1u);
    EXPECT_EQ(log.messages[0], "No tags file at /p/tags: the answers that need it are empty.");

    disk.Write("/p/tags", "Main\tmain.asm\t1;\"\tf\n");
    Request again(session, log.Function());
    EXPECT_EQ(Places(Definition(again, At("file:///p/main.asm", 1, 8))), std::vector<std::string>{"/p/main.asm:1"});
    // Rewritten: read again, the old line gone.
    disk.Write("/p/tags", "Main\tmain.asm\t3;\"\tf\n");
    Request third(session, log.Function());
    EXPECT_EQ(Places(Definition(third, At("file:///p/main.asm", 1, 8))), std::vector<std::string>{"/p/main.asm:3"});
    // Unchanged: not read again.
    const int reads = disk.reads;
    Request fourth(session, log.Function());
    Definition(fourth, At("file:///p/main.asm", 1, 8));
    EXPECT_EQ(disk.reads, reads + 1) << "the source only, not the tags file";
}

TEST_F(Workspace, AFileIsServedByTheInnermostFolderThatHoldsIt)
{
    SetFolders(session.workspace, {"file:///p", "file:///p/sub", "file:///q"});
    disk.Write("/p/tags", "Name\ta.asm\t1;\"\tf\n");
    disk.Write("/p/sub/tags", "Name\tb.asm\t2;\"\tf\n");
    disk.Write("/q/tags", "Name\tc.asm\t3;\"\tf\n");
    disk.Write("/p/sub/x.asm", "    jp Name\n");
    disk.Write("/elsewhere/y.asm", "    jp Name\n");
    Request rq(session, log.Function());
    EXPECT_EQ(Places(Definition(rq, At("file:///p/sub/x.asm", 0, 8))), std::vector<std::string>{"/p/sub/b.asm:2"});
    // In no folder: every folder answers.
    Request other(session, log.Function());
    EXPECT_EQ(Places(Definition(other, At("file:///elsewhere/y.asm", 0, 8))),
              (std::vector<std::string>{"/p/a.asm:1", "/p/sub/b.asm:2", "/q/c.asm:3"}));
}

TEST_F(Workspace, ReferencesInTheSourcesOnTheDiskAndTheOpenDocuments)
{
    SetFolders(session.workspace, {"file:///p"});
    disk.Write("/p/tags", "Far\tsrc/far.asm\t1;\"\tf\n");
    disk.Write("/p/src/far.asm", "Far:\n    ret\n");
    disk.Write("/p/main.asm", "    call Far ; not Far in a comment\n");
    disk.Write("/p/inc/macros.inc", "    db \"Far\"\n    jp Far\n");
    disk.Write("/p/.hidden/skip.asm", "    jp Far\n");
    disk.Write("/p/notes.txt", "    jp Far\n");
    const TextPosition far = At("file:///p/src/far.asm", 0, 1);
    Request rq(session, log.Function());
    EXPECT_EQ(Places(References(rq, far, false)), (std::vector<std::string>{"/p/inc/macros.inc:2", "/p/main.asm:1"}));
    // An open document counts as the client has it, not as saved.
    SetDocument(session.workspace, "file:///p/main.asm", "\n\n    jp Far\n");
    Request open(session, log.Function());
    EXPECT_EQ(Places(References(open, far, false)), (std::vector<std::string>{"/p/inc/macros.inc:2", "/p/main.asm:3"}));
}

// The files that the assembler read count whatever their extension: those
// that an INCLUDE names (from the folder where the build ran, an INCLUDE in
// an INCLUDEd file too) and those that an object's file nodes name (found
// through an include path, so that no INCLUDE names them as written).
TEST_F(Workspace, ReferencesInTheFilesThatTheBuildRead)
{
    SetFolders(session.workspace, {"file:///p"});
    disk.Write("/p/tags", "RGB_MAX\tinc/hw.inc\t1;\"\td\n");
    disk.Write("/p/inc/hw.inc", "DEF RGB_MAX EQU 31\n");
    disk.Write("/p/main.asm", "INCLUDE \"gfx/title.pal\" ; INCLUDE \"gfx/comment.pal\"\n; INCLUDE \"gfx/no.pal\"\n");
    disk.Write("/p/gfx/title.pal", "    db RGB_MAX\n    INCLUDE \"gfx/more.pal\"\n");
    disk.Write("/p/gfx/more.pal", "\n    db RGB_MAX\n");
    disk.Write("/p/gfx/comment.pal", "    db RGB_MAX\n");
    disk.Write("/p/gfx/no.pal", "    db RGB_MAX\n");
    disk.Write("/p/gfx/unnamed.pal", "    db RGB_MAX\n");
    disk.Write("/p/other/found.bin.s", "    db RGB_MAX\n");
    testobj::Obj obj;
    obj.rev = 13;
    obj.nodes = {testobj::File("main.asm"), testobj::File("other/found.bin.s")};
    obj.nodes[1].parentId = 0;
    disk.Write("/p/build/main.o", obj.Bytes());
    const TextPosition max = At("file:///p/inc/hw.inc", 0, 5);
    Request rq(session, log.Function());
    EXPECT_EQ(Places(References(rq, max, false)),
              (std::vector<std::string>{"/p/gfx/more.pal:2", "/p/gfx/title.pal:1", "/p/other/found.bin.s:1"}));
}

// A file made after the sources were listed counts once the client says
// files changed, or for a rename; an open document below the folder
// counts at once, saved or not.
TEST_F(Workspace, NewFilesAndOpenDocumentsCount)
{
    SetFolders(session.workspace, {"file:///p"});
    disk.Write("/p/tags", "Far\tfar.asm\t1;\"\tf\n");
    disk.Write("/p/far.asm", "Far:\n    ret\n");
    disk.Write("/p/main.asm", "    call Far\n");
    const TextPosition far = At("file:///p/far.asm", 0, 1);
    Request rq(session, log.Function());
    EXPECT_EQ(Places(References(rq, far, false)), std::vector<std::string>{"/p/main.asm:1"});

    disk.Write("/p/new.asm", "    jp Far\n");
    SetDocument(session.workspace, "file:///p/unsaved/draft.asm", "\n    call Far\n");
    Request open(session, log.Function());
    EXPECT_EQ(Places(References(open, far, false)),
              (std::vector<std::string>{"/p/main.asm:1", "/p/unsaved/draft.asm:2"}));
    WalkSourcesAgain(&session.workspace.folders[0]);
    Request walked(session, log.Function());
    EXPECT_EQ(Places(References(walked, far, false)),
              (std::vector<std::string>{"/p/main.asm:1", "/p/new.asm:1", "/p/unsaved/draft.asm:2"}));
}

// A project open with its engine/ folder beside it: the engine folder has
// no tags file, so the project's serves its files.
TEST_F(Workspace, TheInnermostFolderWithATagsFileServesAFile)
{
    SetFolders(session.workspace, {"file:///p", "file:///p/engine"});
    disk.Write("/p/tags", "Name\tmain.asm\t1;\"\tf\n");
    disk.Write("/p/engine/x.asm", "    jp Name\n");
    Request rq(session, log.Function());
    EXPECT_EQ(Places(Definition(rq, At("file:///p/engine/x.asm", 0, 8))), std::vector<std::string>{"/p/main.asm:1"});
    // Once it has one, its own.
    disk.Write("/p/engine/tags", "Name\tother.asm\t2;\"\tf\n");
    Request again(session, log.Function());
    EXPECT_EQ(Places(Definition(again, At("file:///p/engine/x.asm", 0, 8))),
              std::vector<std::string>{"/p/engine/other.asm:2"});
}

// Half a file is not the file: a source whose read fails holds nothing,
// and the references of its first half are not listed as if it were whole.
TEST_F(Workspace, ASourceWhoseReadFailsIsNotHalfOfIt)
{
    SetFolders(session.workspace, {"file:///p"});
    disk.Write("/p/tags", "Far\tfar.asm\t1;\"\tf\n");
    disk.Write("/p/far.asm", "Far:\n    ret\n");
    disk.Write("/p/main.asm", "    call Far\n    call Far\n    call Far\n    call Far\n");
    disk.failing.insert("/p/main.asm");
    Request rq(session, log.Function());
    EXPECT_TRUE(References(rq, At("file:///p/far.asm", 0, 1), false).empty());
    disk.failing.clear();
    disk.Write("/p/main.asm", "    call Far\n");
    Request again(session, log.Function());
    EXPECT_EQ(Places(References(again, At("file:///p/far.asm", 0, 1), false)), std::vector<std::string>{"/p/main.asm:1"});
}

}  // namespace
