// Running a build on Windows: CreateProcessW, the process in a job object
// that ends with it every process it starts.
#include <windows.h>

#include <string>

#include "platform/platform.h"
#include "platform/wide.h"

// StartBuild fills the handles and FreeBuild closes them. job stays null when no job object could
// be made, and StopBuild then reaches only the program itself.
struct BuildProcess {
    HANDLE process = nullptr;
    HANDLE job = nullptr;
    HANDLE out = nullptr;  // the pipe's end that the server reads
};

namespace {

// One argument as the runtime's parser reads it back: quoted when it holds
// a space, a tab or a quote, with backslashes doubled before a quote.
std::wstring Quoted(const std::wstring &arg)
{
    // An empty argument goes on to be quoted as "", since bare it would vanish from the command
    // line.
    if (!arg.empty() && arg.find_first_of(L" \t\"") == std::wstring::npos)
        return arg;
    std::wstring out = L"\"";
    size_t slashes = 0;
    for (wchar_t c : arg) {
        if (c == L'\\') {
            ++slashes;
            continue;
        }
        // Backslashes are special only before a quote: a\"b has one there, so 1 * 2 + 1 = 3 are
        // written before the quote, while those in a\b stay as they are.
        out.append(c == L'"' ? slashes * 2 + 1 : slashes, L'\\');
        slashes = 0;
        out += c;
    }
    // Backslashes at the end meet the closing quote, so they are doubled too, or they would escape
    // it.
    out.append(slashes * 2, L'\\');
    return out + L"\"";
}

std::string LastErrorText()
{
    wchar_t *text = nullptr;
    const DWORD code = GetLastError();
    FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                   code, 0, reinterpret_cast<wchar_t *>(&text), 0, nullptr);
    std::string said = text ? Narrow(text) : "error " + std::to_string(code);
    LocalFree(text);
    while (!said.empty() && (said.back() == '\n' || said.back() == '\r' || said.back() == '.'))
        said.pop_back();
    return said;
}

}  // namespace

BuildProcess *StartBuild(const std::vector<std::string> &argv, const std::string &cwd, std::string *error)
{
    if (argv.empty() || argv[0].empty()) {
        *error = "no program is named";
        return nullptr;
    }
    std::wstring line;
    for (const std::string &a : argv)
        line += (line.empty() ? L"" : L" ") + Quoted(Widen(a.c_str()));
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE read = nullptr, write = nullptr;
    if (!CreatePipe(&read, &write, &inherit, 0)) {
        *error = LastErrorText();
        return nullptr;
    }
    // Only the write end may pass to the child; the read end stays with this process.
    SetHandleInformation(read, HANDLE_FLAG_INHERIT, 0);
    HANDLE null = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0,
                              nullptr);
    STARTUPINFOW start{};
    start.cb = sizeof start;
    start.dwFlags = STARTF_USESTDHANDLES;
    start.hStdInput = null;
    start.hStdOutput = write;
    start.hStdError = write;
    HANDLE job = CreateJobObjectW(nullptr, nullptr);
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (job)
        SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits);
    PROCESS_INFORMATION info{};
    const std::wstring folder = Widen(cwd.c_str());
    // Started suspended, so that it is in the job before it can start a process of its own. With
    // no application name given, the program is looked up from the first word of line, which must
    // be writable.
    const BOOL started = CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, CREATE_SUSPENDED | CREATE_NO_WINDOW,
                                        nullptr, folder.c_str(), &start, &info);
    // Taken before the CloseHandle calls below, which may change the last error.
    if (!started)
        *error = LastErrorText();
    // While this process held a write end, ReadBuildOutput would never see the pipe close.
    CloseHandle(write);
    if (null != INVALID_HANDLE_VALUE)
        CloseHandle(null);
    if (!started) {
        CloseHandle(read);
        if (job)
            CloseHandle(job);
        return nullptr;
    }
    if (job)
        AssignProcessToJobObject(job, info.hProcess);
    ResumeThread(info.hThread);
    CloseHandle(info.hThread);
    auto *build = new BuildProcess;
    build->process = info.hProcess;
    build->job = job;
    build->out = read;
    return build;
}

size_t ReadBuildOutput(BuildProcess *build, char *buf, size_t size)
{
    DWORD got = 0;
    // ReadFile counts in a DWORD, so one call asks for 1 GiB at most.
    const DWORD want = size > 1u << 30 ? 1u << 30 : static_cast<DWORD>(size);
    if (!ReadFile(build->out, buf, want, &got, nullptr))
        return 0;  // every writer closed the pipe
    return got;
}

int WaitBuild(BuildProcess *build)
{
    // The open handle keeps the process object valid after the program ends, so StopBuild needs no
    // lock against this wait.
    WaitForSingleObject(build->process, INFINITE);
    DWORD code = 1;
    GetExitCodeProcess(build->process, &code);
    return static_cast<int>(code);
}

// Windows has no gentle end for a tree of processes: both end the job.
void StopBuild(BuildProcess *build, bool)
{
    // The 1 becomes the exit code that WaitBuild returns for a program ended this way.
    if (build->job)
        TerminateJobObject(build->job, 1);
    else
        TerminateProcess(build->process, 1);
}

void FreeBuild(BuildProcess *build)
{
    CloseHandle(build->out);
    CloseHandle(build->process);
    // Closing the job's last handle ends whatever still runs in it, by the kill-on-close limit set
    // in StartBuild.
    if (build->job)
        CloseHandle(build->job);
    delete build;
}
