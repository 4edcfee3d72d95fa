// The platform interface on Windows (built with MinGW-w64). Paths are
// UTF-8 inside quillmark and UTF-16 at the system's calls, so that a file
// name in any script works from any console code page.
#include "platform/platform.h"
#include "platform/wide.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cwchar>
#include <string>

// Large pages need a privilege that users do not hold: plain blocks.
void *AllocLarge(size_t bytes)
{
    return malloc(bytes);
}

// The runtime's own start-up call (msvcrt): the arguments as UTF-16, with
// wildcards expanded when asked. A pattern that matches nothing is passed
// on as it is.
struct StartupInfo {
    int newMode;
};
extern "C" int __wgetmainargs(int *argc, wchar_t ***argv, wchar_t ***env, int expandWildcards, StartupInfo *info);

void UseUtf8Arguments(int *argc, char ***argv)
{
    int wargc = 0;
    wchar_t **wargv = nullptr;
    wchar_t **wenv = nullptr;
    StartupInfo info = {0};
    if (__wgetmainargs(&wargc, &wargv, &wenv, 1, &info) < 0 || !wargv)
        return;
    // Kept for the whole run, like the runtime's own argv.
    auto **utf8 = static_cast<char **>(calloc(static_cast<size_t>(wargc) + 1, sizeof(char *)));
    if (!utf8)
        return;
    for (int i = 0; i < wargc; ++i) {
        if (!(utf8[i] = _strdup(Narrow(wargv[i]).c_str())))
            return;
    }
    *argc = wargc;
    *argv = utf8;
}

FILE *OpenForReading(const char *path)
{
    return _wfopen(Widen(path).c_str(), L"rb");
}

int64_t RegularFileBytesLeft(FILE *f)
{
    struct _stat64 st;
    int fd = _fileno(f);
    if (fd < 0 || _fstat64(fd, &st) != 0 || (st.st_mode & _S_IFMT) != _S_IFREG)
        return -1;
    int64_t at = _ftelli64(f);
    return at < 0 ? -1 : static_cast<int64_t>(st.st_size) - at;
}

bool SeekForward(FILE *f, int64_t bytes)
{
    return _fseeki64(f, bytes, SEEK_CUR) == 0;
}

bool FileStamp(const char *path, int64_t *mtime, int64_t *size)
{
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(Widen(path).c_str(), GetFileExInfoStandard, &data) ||
        (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return false;
    // 100-nanosecond intervals.
    *mtime = static_cast<int64_t>((uint64_t{data.ftLastWriteTime.dwHighDateTime} << 32) |
                                  data.ftLastWriteTime.dwLowDateTime) * 100;
    *size = static_cast<int64_t>((uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow);
    return true;
}

void UseBinaryStdio()
{
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
}

bool PeekRegularFile(const char *path, unsigned char *head, size_t n, int64_t *size)
{
    std::wstring wide = Widen(path);
    struct _stat64 st;
    if (_wstat64(wide.c_str(), &st) != 0 || (st.st_mode & _S_IFMT) != _S_IFREG)
        return false;
    int fd = _wopen(wide.c_str(), _O_RDONLY | _O_BINARY);
    if (fd < 0)
        return false;
    bool ok = _read(fd, head, static_cast<unsigned>(n)) == static_cast<int>(n);
    _close(fd);
    if (ok)
        *size = static_cast<int64_t>(st.st_size);
    return ok;
}

namespace {

bool IsSeparator(wchar_t c)
{
    return c == L'/' || c == L'\\';
}

// Whether path names a device rather than a file: the reserved names (NUL,
// CON, COM1, ... in any folder, with any extension, in any case), which
// Windows opens as devices, and the \\.\ namespace. A device is written
// directly: there is nothing to replace.
bool NamesDevice(const std::wstring &path)
{
    if (path.size() >= 4 && IsSeparator(path[0]) && IsSeparator(path[1]) && path[2] == L'.' && IsSeparator(path[3]))
        return true;
    size_t start = path.find_last_of(L"/\\:");
    start = start == std::wstring::npos ? 0 : start + 1;
    size_t end = path.find_first_of(L".:", start);
    std::wstring name = path.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start);
    while (!name.empty() && name.back() == L' ')
        name.pop_back();
    for (wchar_t &c : name)
        c = static_cast<wchar_t>(towupper(c));
    for (const wchar_t *device : {L"CON", L"PRN", L"AUX", L"NUL", L"CONIN$", L"CONOUT$"}) {
        if (name == device)
            return true;
    }
    return name.size() == 4 && (name.compare(0, 3, L"COM") == 0 || name.compare(0, 3, L"LPT") == 0) &&
           name[3] >= L'1' && name[3] <= L'9';
}

// The folder part of path, ready for a file name to follow: up to its last
// separator, the drive of "C:tags" (the current folder of drive C), or
// nothing for a name in the current folder.
std::wstring FolderPrefix(const std::wstring &path)
{
    size_t slash = path.find_last_of(L"/\\");
    if (slash != std::wstring::npos)
        return path.substr(0, slash + 1);
    return path.size() >= 2 && path[1] == L':' ? path.substr(0, 2) : std::wstring();
}

// An interrupted run removes its temporary file: from its creation until
// the rename, Ctrl-C, Ctrl-Break and closing the console delete it and end
// the process as Ctrl-C does, with STATUS_CONTROL_C_EXIT, so that cmd.exe
// and make see an interrupted command. The handler runs in a thread of its
// own; the lock keeps it from deleting a file that the main thread is
// renaming.
CRITICAL_SECTION tempLock;
wchar_t *tempToRemove = nullptr;

BOOL WINAPI RemoveTempOnInterrupt(DWORD)
{
    EnterCriticalSection(&tempLock);
    if (tempToRemove)
        DeleteFileW(tempToRemove);
    // With the lock held, the main thread renames nothing any more. The
    // file, open and shared for deleting, goes when the process ends.
    ExitProcess(STATUS_CONTROL_C_EXIT);
}

void WatchTemporary(const std::wstring &temp)
{
    static bool initialized = [] {
        InitializeCriticalSection(&tempLock);
        return true;
    }();
    (void)initialized;
    EnterCriticalSection(&tempLock);
    tempToRemove = _wcsdup(temp.c_str());
    LeaveCriticalSection(&tempLock);
    if (tempToRemove)
        SetConsoleCtrlHandler(RemoveTempOnInterrupt, TRUE);
}

// Called with tempLock held, once the temporary file is gone.
void UnwatchTemporary()
{
    if (!tempToRemove)
        return;
    SetConsoleCtrlHandler(RemoveTempOnInterrupt, FALSE);
    free(tempToRemove);
    tempToRemove = nullptr;
}

// A new file beside target, open for writing in text mode in out->file.
// It is shared for deleting, so that an interrupt can delete it while it
// is open: Windows removes it when the process ends.
bool OpenTemporary(const std::wstring &target, TagsOutput *out)
{
    const std::wstring dir = FolderPrefix(target);
    const unsigned long pid = GetCurrentProcessId();
    const unsigned long tick = GetTickCount();
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        wchar_t name[64];
        swprintf(name, sizeof name / sizeof name[0], L".quillmark-%lx-%lx-%u", pid, tick, attempt);
        std::wstring temp = dir + name;
        HANDLE h = CreateFileW(temp.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE) {
            if (GetLastError() == ERROR_FILE_EXISTS)
                continue;
            return false;
        }
        WatchTemporary(temp);
        out->temp = Narrow(temp);
        out->target = Narrow(target);
        int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_WRONLY | _O_TEXT);
        if (fd < 0)
            CloseHandle(h);
        else if (!(out->file = _fdopen(fd, "wt")))
            _close(fd);
        if (!out->file) {
            CommitTagsOutput(out, false);
            *out = TagsOutput{};
            return false;
        }
        return true;
    }
    return false;
}

// Whether a failed replacement may be another program holding the file open
// for a moment (an editor reloading it, a virus scanner).
bool MayBeHeldOpen(DWORD error)
{
    return error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION;
}

std::wstring FullPath(const std::wstring &path)
{
    DWORD n = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (n == 0)
        return path;
    std::wstring full(n, L'\0');
    n = GetFullPathNameW(path.c_str(), n, full.data(), nullptr);
    full.resize(n);
    return full;
}

// File names are compared as Windows compares them: without case.
bool SameName(const std::wstring &a, const std::wstring &b)
{
    return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(), static_cast<int>(b.size()), TRUE) ==
           CSTR_EQUAL;
}

// The volume and file index of an existing file or folder.
bool FileIdentity(const std::wstring &path, BY_HANDLE_FILE_INFORMATION *info)
{
    HANDLE h = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    bool ok = GetFileInformationByHandle(h, info);
    CloseHandle(h);
    return ok;
}

// Where output to path goes: the existing file, or the folder of a file not
// there yet and its name.
bool OutputIdentity(const std::wstring &full, BY_HANDLE_FILE_INFORMATION *info, std::wstring *name)
{
    name->clear();
    if (FileIdentity(full, info))
        return true;
    size_t slash = full.find_last_of(L"/\\");
    if (slash == std::wstring::npos)
        return false;
    *name = full.substr(slash + 1);
    return FileIdentity(full.substr(0, slash + 1), info);
}

}  // namespace

bool SameOutputFile(const char *a, const char *b)
{
    std::wstring fullA = FullPath(Widen(a));
    std::wstring fullB = FullPath(Widen(b));
    if (SameName(fullA, fullB))
        return true;
    BY_HANDLE_FILE_INFORMATION infoA, infoB;
    std::wstring nameA, nameB;
    return OutputIdentity(fullA, &infoA, &nameA) && OutputIdentity(fullB, &infoB, &nameB) &&
           infoA.dwVolumeSerialNumber == infoB.dwVolumeSerialNumber && infoA.nFileIndexHigh == infoB.nFileIndexHigh &&
           infoA.nFileIndexLow == infoB.nFileIndexLow && SameName(nameA, nameB);
}

bool OpenTagsOutput(const char *path, TagsOutput *out)
{
    *out = TagsOutput{};
    if (*path == '\0')
        return false;
    std::wstring target = Widen(path);
    if (target.empty())
        return false;
    if (NamesDevice(target)) {
        out->file = _wfopen(target.c_str(), L"wt");
        return out->file != nullptr;
    }
    DWORD attributes = GetFileAttributesW(target.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        // Only a missing file is created, not a missing folder.
        if (GetLastError() != ERROR_FILE_NOT_FOUND || IsSeparator(target.back()))
            return false;
        return OpenTemporary(target, out);
    }
    if (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY))
        return false;
    return OpenTemporary(target, out);
}

bool CommitTagsOutput(TagsOutput *out, bool ok)
{
    if (out->temp.empty())
        return ok;
    std::wstring temp = Widen(out->temp.c_str());
    std::wstring target = Widen(out->target.c_str());
    // No flush to the disk: the tags file is made again by the next run.
    constexpr int kTries = 20;
    constexpr DWORD kPauseMs = 50;
    EnterCriticalSection(&tempLock);
    bool replaced = false;
    for (int i = 0; ok && !replaced && i < kTries; ++i) {
        if (i > 0)
            Sleep(kPauseMs);
        replaced = MoveFileExW(temp.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING);
        if (!replaced && !MayBeHeldOpen(GetLastError()))
            break;
    }
    if (!replaced)
        _wremove(temp.c_str());
    UnwatchTemporary();
    LeaveCriticalSection(&tempLock);
    return replaced;
}

std::string RealPath(const char *path)
{
    std::wstring wide = Widen(path);
    if (wide.empty())
        return "";
    HANDLE h = CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return "";
    std::wstring final(MAX_PATH, L'\0');
    DWORD n = GetFinalPathNameByHandleW(h, final.data(), static_cast<DWORD>(final.size()), FILE_NAME_NORMALIZED);
    if (n >= final.size()) {
        final.resize(n + 1);
        n = GetFinalPathNameByHandleW(h, final.data(), static_cast<DWORD>(final.size()), FILE_NAME_NORMALIZED);
    }
    CloseHandle(h);
    if (n == 0 || n >= final.size())
        return "";
    final.resize(n);
    // The handle's name comes as \\?\C:\... or \\?\UNC\server\share\...
    if (final.compare(0, 8, L"\\\\?\\UNC\\") == 0)
        final = L"\\\\" + final.substr(8);
    else if (final.compare(0, 4, L"\\\\?\\") == 0)
        final = final.substr(4);
    return Narrow(final);
}
