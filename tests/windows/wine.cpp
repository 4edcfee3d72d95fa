#include "wine.h"

#include <unistd.h>

#include <cstdlib>

namespace {

const std::string kBuild = QUILLMARK_WINDOWS_BUILD;
const std::string kExe = kBuild + "/quillmark.exe";
const std::string kHold = kBuild + "/holdfile.exe";
const std::string kInterrupt = kBuild + "/interrupt.exe";
// The Wine prefix that scripts/windows.sh makes once: making one takes
// seconds, and every case shares it and its running wineserver.
const std::string kPrefix = kBuild + "/wine";

// Why the Windows tests cannot run here, or empty.
std::string Missing()
{
    if (std::string(QUILLMARK_WINE).find("NOTFOUND") != std::string::npos)
        return "Wine is not installed";
    for (const std::string &need : {kExe, kHold, kInterrupt, kPrefix + "/system.reg"})
        if (access(need.c_str(), R_OK) != 0)
            return need + " is missing";
    return "";
}

}  // namespace

void Wine::SetUp()
{
    std::string missing = Missing();
    if (!missing.empty())
        WINE_MISSING(missing + ": scripts/windows.sh installs Wine, builds it and runs these tests");
    setenv("WINEPREFIX", kPrefix.c_str(), 1);
    setenv("WINEDEBUG", "-all", 1);
}

testenv::Result Wine::RunWine(const std::vector<std::string> &argv, testenv::RunOptions opts) const
{
    std::vector<std::string> all = {QUILLMARK_WINE};
    all.insert(all.end(), argv.begin(), argv.end());
    if (opts.cwd.empty())
        opts.cwd = dir.path();
    // Now and then, with other cases running beside it, Wine fails to start
    // a program: status 1 and not a byte of output, which no run of these
    // programs gives (every failure of theirs says why). Nothing of the
    // program ran then, so it is started again.
    testenv::Result r;
    for (int tries = 0; tries < 3; ++tries) {
        r = testenv::RunProgram(all, opts);
        if (r.status != 1 || !r.out.empty() || !r.err.empty())
            break;
    }
    return r;
}

testenv::Result Wine::RunExe(const std::vector<std::string> &args, testenv::RunOptions opts) const
{
    std::vector<std::string> argv = {kExe};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunWine(argv, opts);
}

testenv::Result Wine::RunWineShell(const std::string &script) const
{
    testenv::RunOptions opts;
    opts.cwd = dir.path();
    return testenv::RunProgram(
        {"/bin/sh", "-c", "WINE='" QUILLMARK_WINE "'\nEXE='" + kExe + "'\nHOLD='" + kHold +
                                   "'\nINTERRUPT='" + kInterrupt + "'\nexport WINE EXE HOLD INTERRUPT\n" + script}, opts);
}

std::string WindowsBuild()
{
    return kBuild;
}

std::string Crlf(const std::string &text)
{
    std::string out;
    for (char c : text) {
        if (c == '\n')
            out += '\r';
        out += c;
    }
    return out;
}
