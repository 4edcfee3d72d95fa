// Presses Ctrl-C in the console while a run writes its tags: interrupt
// PROGRAM ARGS... runs PROGRAM, waits until a file named .quillmark-*
// appears in the current folder, sends Ctrl-C to the console, and prints
// the program's exit code in hex. Exit status 2 when the program ended
// before its temporary file appeared, 4 when the event could not be sent
// (no console).
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

bool TempFileExists()
{
    WIN32_FIND_DATAW found;
    HANDLE h = FindFirstFileW(L".quillmark-*", &found);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    FindClose(h);
    return true;
}

// This helper outlives the Ctrl-C it sends to the whole console. (Not
// SetConsoleCtrlHandler(nullptr, TRUE): the child would inherit that.)
BOOL WINAPI KeepRunning(DWORD)
{
    return TRUE;
}

}  // namespace

int wmain(int argc, wchar_t **argv)
{
    if (argc < 2)
        return 3;
    std::wstring command;
    for (int i = 1; i < argc; ++i)
        command += (i > 1 ? L" \"" : L"\"") + std::wstring(argv[i]) + L"\"";
    SetConsoleCtrlHandler(KeepRunning, TRUE);
    STARTUPINFOW si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
        return 3;
    while (!TempFileExists()) {
        if (WaitForSingleObject(pi.hProcess, 0) == WAIT_OBJECT_0)
            return 2;
    }
    if (!GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0)) {
        TerminateProcess(pi.hProcess, 1);
        return 4;
    }
    WaitForSingleObject(pi.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(pi.hProcess, &code);
    printf("%lx\n", static_cast<unsigned long>(code));
    return 0;
}
