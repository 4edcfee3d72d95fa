// Holds a file open the way an editor or a virus scanner may, so that it
// cannot be replaced: holdfile PATH MILLISECONDS READY_FILE. READY_FILE is
// created once the file is held.
#include <windows.h>

#include <cstdio>
#include <cstdlib>

int wmain(int argc, wchar_t **argv)
{
    if (argc != 4)
        return 2;
    HANDLE held = CreateFileW(argv[1], GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (held == INVALID_HANDLE_VALUE)
        return 1;
    HANDLE ready = CreateFileW(argv[3], GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (ready == INVALID_HANDLE_VALUE)
        return 1;
    CloseHandle(ready);
    Sleep(static_cast<DWORD>(_wtoi(argv[2])));
    CloseHandle(held);
    return 0;
}
