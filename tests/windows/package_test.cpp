// The release zip that cpack makes in the cross build (scripts/windows.sh):
// what it holds, and the tool it unpacks to.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "wine.h"

namespace {

class WindowsPackage : public Wine {};

TEST_F(WindowsPackage, ZipUnpacksToAWorkingTool)
{
    const std::string root = "quillmark-" QUILLMARK_VERSION "-win64";
    const std::string zip = WindowsBuild() + "/" + root + ".zip";
    if (!testenv::Exists(zip))
        WINE_MISSING(zip + " is missing: scripts/windows.sh makes it with cpack");
    testenv::RunOptions inDir;
    inDir.cwd = dir.path();
    auto unpacked = testenv::RunProgram({CMAKE_COMMAND, "-E", "tar", "xf", zip}, inDir);
    ASSERT_EQ(unpacked.status, 0) << unpacked.err;
    // The VS Code extension for Windows, with the engine, is there when the
    // cross build packaged it.
    const std::string vsix = "quillmark-" QUILLMARK_VERSION "-win32-x64.vsix";
    const bool withVsix = testenv::Exists(WindowsBuild() + "/" + vsix);
    std::vector<std::string> top = {"README.txt", "emacs", "quillmark.1", "quillmark.exe", "vim"};
    // The language server, where the cross build made it.
    if (testenv::Exists(WindowsBuild() + "/quillmark-lsp.exe")) {
        top.insert(top.begin() + 2, {"quillmark-lsp.1", "quillmark-lsp.exe"});
        std::sort(top.begin(), top.end());
    }
    if (withVsix)
        top.push_back("vscode");
    EXPECT_EQ(testenv::ListDir(Path(root)), top);
    if (withVsix) {
        EXPECT_TRUE(Get(root + "/vscode/" + vsix) == testenv::ReadFile(WindowsBuild() + "/" + vsix));
    }
    EXPECT_EQ(testenv::ListDir(Path(root + "/vim")), (std::vector<std::string>{"autoload", "compiler", "doc", "plugin"}));
    EXPECT_TRUE(Get(root + "/emacs/quillmark.el") == testenv::ReadFile(PROJECT_DIR "/editors/emacs/quillmark.el"))
        << "emacs/quillmark.el is not the Emacs backend";
    // Too long to print when they differ.
    EXPECT_TRUE(Get(root + "/README.txt") == Crlf(testenv::ReadFile(PROJECT_DIR "/README.md")))
        << "README.txt is not README.md with CR LF line ends";
    EXPECT_TRUE(Get(root + "/quillmark.1") == testenv::ReadFile(PROJECT_DIR "/quillmark.1"))
        << "quillmark.1 is not the manual page";

    Put("a.o", SmallObject());
    auto r = RunWine({Path(root + "/quillmark.exe"), "a.o"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Get("tags"), Crlf(SmallObjectTags()));
}

}  // namespace
