// Everything that differs between systems, behind one small interface: the
// rest of quillmark is standard C++ and calls only these.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// Whether '\' separates the parts of a path, as '/' does (Windows).
#if defined(_WIN32)
inline constexpr bool kBackslashSeparates = true;
#else
inline constexpr bool kBackslashSeparates = false;
#endif

// The command line

// Replaces argc and argv with the program's arguments as UTF-8, so that
// every path can name any file. Windows: taken as UTF-16, with the runtime's
// wildcard expansion (cmd.exe expands nothing itself). Elsewhere the
// arguments already are the bytes of the paths, and nothing changes.
void UseUtf8Arguments(int *argc, char ***argv);

// Reading files

// Opens the file at path (UTF-8) for reading in binary: object files, and
// the tags file, whose CR LF line ends are handled by its reader. A
// directory is not opened, on any system.
FILE *OpenForReading(const char *path);

// The bytes left in f from its current position when it is a regular file,
// or -1 (a pipe, a FIFO, a device), so that large skips can seek.
int64_t RegularFileBytesLeft(FILE *f);

// Moves f on by bytes (more than zero). False when the seek failed.
bool SeekForward(FILE *f, int64_t bytes);

// The modification time (in nanoseconds) and size of the regular file at
// path, so that a reader can tell that it changed; false when it is
// missing or not a regular file.
bool FileStamp(const char *path, int64_t *mtime, int64_t *size);

// The absolute path of the existing file or folder at path, with every
// link followed, so that two spellings of one folder compare equal; ""
// when there is none.
std::string RealPath(const char *path);

// Memory

// Blocks of this size or more are worth AllocLarge.
inline constexpr size_t kLargeBlockMin = size_t{512} << 10;

// A block for one of the run's large tables: an ordinary block that free
// and realloc take. Where the system offers it, it sits on huge pages, so
// that filling it takes a page fault per 2 MiB instead of one per 4 KiB:
// a quarter of a huge page filled costs as much in faults as clearing the
// whole of it, and for a run that fills megabytes once, the faults cost
// more than the work. None when no memory was left.
void *AllocLarge(size_t bytes);

// Standard input and output carry bytes as they are (on Windows not in text
// mode), for a protocol spoken over them.
void UseBinaryStdio();

// Reads the first n bytes of the file at path into head and sets *size to
// its length, only when it is a regular file: a FIFO or a device is never
// opened, since that could take bytes or a writer away from the real read.
bool PeekRegularFile(const char *path, unsigned char *head, size_t n, int64_t *size);

// One character from a stream that only this thread reads, without the
// stream's lock: it is taken once per character of a tags file.
inline int ReadCharUnlocked(FILE *f)
{
#if defined(_WIN32)
    return _getc_nolock(f);
#else
    return getc_unlocked(f);
#endif
}

// Writing the tags file

// Where the tags file's lines go while they are written.
struct TagsOutput {
    FILE *file = nullptr;
    std::string temp;    // the temporary file that will replace target, or empty
    std::string target;  // the regular file to be replaced
};

// Opens the tags file at path for writing, in text mode (CR LF line ends
// on Windows), without touching what it holds: a regular file (or a
// missing one) gets a temporary file beside it; a descriptor that the
// process holds (/dev/stdout, /dev/fd/N) is written through; a device
// (NUL, CON on Windows) or a FIFO is opened directly. False when none of
// that can be done (a directory, a link loop, a read-only file, no room for
// a new file); then nothing has changed.
bool OpenTagsOutput(const char *path, TagsOutput *out);

// Whether two output paths lead to one file, so that writing the second
// would replace the first: the same path once made absolute and
// normalised, or, links followed as OpenTagsOutput follows them, the same
// existing file, or the same name in the same existing folder.
bool SameOutputFile(const char *a, const char *b);

// Once out->file is closed: when ok (every write and the close succeeded),
// puts the temporary file in the target's place in one step (on Windows
// retried for a moment while another program holds the target open).
// False when !ok or the replacement failed; the temporary file is then
// removed and the target is as it was.
bool CommitTagsOutput(TagsOutput *out, bool ok);

// Running a build (the language server's; quillmark runs nothing)

// A build's process: the program and every process it starts, in a
// process group (a job object on Windows) of their own.
struct BuildProcess;

// Starts argv[0] (found on the PATH) with argv in the folder cwd, without a
// shell, its standard input the null device and its standard output and
// error one pipe. None when it cannot start, *error then saying why
// ("No such file or directory").
BuildProcess *StartBuild(const std::vector<std::string> &argv, const std::string &cwd, std::string *error);

// Up to size bytes of the build's output into buf: how many, 0 once every
// process has closed it (or on a read error). Blocks until there are some.
size_t ReadBuildOutput(BuildProcess *build, char *buf, size_t size);

// Waits until the program ends: its exit status, or 128 and the signal that
// ended it.
int WaitBuild(BuildProcess *build);

// Ends the program and every process it started: gently (SIGTERM, so that
// make removes a half-made target), or at once with force. Safe from any
// thread while another reads or waits, and after the program ended.
void StopBuild(BuildProcess *build, bool force);

// Frees what StartBuild made, once WaitBuild returned.
void FreeBuild(BuildProcess *build);
