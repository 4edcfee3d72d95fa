// The platform interface on POSIX systems (Linux, macOS, the BSDs).
#include "platform/platform.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/param.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <iterator>
#include <cerrno>
#include <cstdlib>
#include <cstring>

void UseUtf8Arguments(int *, char ***)
{
}

void *AllocLarge(size_t bytes)
{
#if defined(MADV_HUGEPAGE)
    constexpr size_t kHugePage = size_t{2} << 20;
    if (bytes >= kLargeBlockMin) {
        size_t rounded = (bytes + kHugePage - 1) & ~(kHugePage - 1);
        void *p = aligned_alloc(kHugePage, rounded);
        if (p)
            madvise(p, rounded, MADV_HUGEPAGE);
        return p;
    }
#endif
    return malloc(bytes);
}

FILE *OpenForReading(const char *path)
{
    FILE *f = fopen(path, "rb");
    // A directory opens here, where Windows refuses it: refused alike, so
    // that a folder given as a file is the same failure everywhere.
    struct stat st;
    if (f && fstat(fileno(f), &st) == 0 && S_ISDIR(st.st_mode)) {
        fclose(f);
        errno = EISDIR;
        return nullptr;
    }
    return f;
}

int64_t RegularFileBytesLeft(FILE *f)
{
    struct stat st;
    int fd = fileno(f);
    if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return -1;
    off_t at = ftello(f);
    return at < 0 ? -1 : static_cast<int64_t>(st.st_size) - at;
}

bool SeekForward(FILE *f, int64_t bytes)
{
    return fseeko(f, static_cast<off_t>(bytes), SEEK_CUR) == 0;
}

bool FileStamp(const char *path, int64_t *mtime, int64_t *size)
{
    struct stat st;
    if (stat(path, &st) != 0 || !S_ISREG(st.st_mode))
        return false;
#if defined(__APPLE__)
    *mtime = static_cast<int64_t>(st.st_mtimespec.tv_sec) * 1000000000 + st.st_mtimespec.tv_nsec;
#else
    *mtime = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
#endif
    *size = static_cast<int64_t>(st.st_size);
    return true;
}

void UseBinaryStdio()
{
}

bool PeekRegularFile(const char *path, unsigned char *head, size_t n, int64_t *size)
{
    struct stat st;
    if (stat(path, &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    // Non-blocking, in case the path was swapped for a FIFO since the stat.
    int fd = open(path, O_RDONLY | O_NONBLOCK);
    if (fd < 0)
        return false;
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && read(fd, head, n) == static_cast<ssize_t>(n);
    close(fd);
    if (ok)
        *size = static_cast<int64_t>(st.st_size);
    return ok;
}

namespace {

// The system's own limit on links followed in one lookup, so that a chain
// is refused exactly where opening it would fail.
#if defined(__linux__)
constexpr int kMaxLinkHops = 40;  // the kernel's (glibc's MAXSYMLINKS says 20)
#elif defined(SYMLOOP_MAX)
constexpr int kMaxLinkHops = SYMLOOP_MAX;
#elif defined(MAXSYMLINKS)
constexpr int kMaxLinkHops = MAXSYMLINKS;  // 32 on macOS and the BSDs
#else
constexpr int kMaxLinkHops = 32;
#endif

std::string DirName(const std::string &path)
{
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Whether path names a descriptor of this process, as shells treat
// /dev/stdout, /dev/stderr, /dev/fd/N and /proc/self/fd/N; sets *fd. These
// are matched by name: on Linux they lead through /proc to "pipe:[N]" or
// to a file that opening again would truncate.
bool NamesDescriptor(const std::string &path, int *fd)
{
    static const struct {
        const char *path;
        int fd;
    } kStandard[] = {{"/dev/stdin", 0}, {"/dev/stdout", 1}, {"/dev/stderr", 2}};
    for (const auto &s : kStandard) {
        if (path == s.path) {
            *fd = s.fd;
            return true;
        }
    }
    for (const char *dir : {"/dev/fd/", "/proc/self/fd/"}) {
        size_t len = strlen(dir);
        if (path.compare(0, len, dir) != 0 || path.size() == len || path.size() - len > 9)
            continue;
        int n = 0;
        for (size_t i = len; i < path.size(); ++i) {
            if (path[i] < '0' || path[i] > '9')
                return false;
            n = n * 10 + (path[i] - '0');
        }
        *fd = n;
        return true;
    }
    return false;
}

enum class Resolved { kPath, kDescriptor, kFailed };

// Follows the symbolic links of path by hand, so that a link stays a link
// and the file it leads to is the one replaced, even when that file does
// not exist yet. Stops at a path that names a descriptor. Fails on a chain
// that loops or is longer than the system would follow.
Resolved ResolveLinks(const char *path, std::string *target, int *fd)
{
    std::string p = path;
    for (int hop = 0; hop <= kMaxLinkHops; ++hop) {
        if (NamesDescriptor(p, fd))
            return Resolved::kDescriptor;
        struct stat st;
        if (lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            *target = p;
            return Resolved::kPath;
        }
        // st_size is the link's length, except where it is 0 (links in
        // /proc, some FUSE file systems): then the buffer grows until the
        // whole link fits.
        std::string link(std::max<size_t>(static_cast<size_t>(st.st_size) + 1, 256), '\0');
        ssize_t n;
        while ((n = readlink(p.c_str(), link.data(), link.size())) >= 0 && static_cast<size_t>(n) >= link.size())
            link.resize(link.size() * 2);
        if (n <= 0)
            return Resolved::kFailed;
        link.resize(static_cast<size_t>(n));
        p = link[0] == '/' ? link : DirName(p) + "/" + link;
    }
    return Resolved::kFailed;
}

// Writes through a descriptor the process holds, at its offset (or at the
// end when it was opened for appending), like a shell's redirection.
bool OpenDescriptor(int fd, TagsOutput *out)
{
    int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || (flags & O_ACCMODE) == O_RDONLY)
        return false;
    int copy = dup(fd);
    if (copy < 0)
        return false;
    out->file = fdopen(copy, "w");
    if (!out->file)
        close(copy);
    return out->file != nullptr;
}

// An interrupted run removes its temporary file: from its creation until
// the rename, SIGINT, SIGTERM and SIGHUP unlink it and then end the process
// by the same signal, so that make and the shell see an interrupted
// command. The path is prepared before the handler can run, and the
// handler does nothing but unlink it and raise the signal again.
constexpr int kCleanupSignals[] = {SIGINT, SIGTERM, SIGHUP};
struct sigaction previousActions[std::size(kCleanupSignals)];
char *volatile tempToRemove = nullptr;

extern "C" void RemoveTempAndStop(int sig)
{
    if (char *temp = tempToRemove)
        unlink(temp);
    // SA_RESETHAND has put the default action back; the signal, blocked
    // while this runs, takes it once the handler returns.
    raise(sig);
}

sigset_t CleanupSignals()
{
    sigset_t set;
    sigemptyset(&set);
    for (int sig : kCleanupSignals)
        sigaddset(&set, sig);
    return set;
}

// Holds the cleanup signals back for its lifetime; one that comes meanwhile
// is delivered when it ends.
class CleanupSignalsBlocked {
public:
    CleanupSignalsBlocked()
    {
        const sigset_t cleanup = CleanupSignals();
        sigprocmask(SIG_BLOCK, &cleanup, &previous_);
    }
    ~CleanupSignalsBlocked() { sigprocmask(SIG_SETMASK, &previous_, nullptr); }
    CleanupSignalsBlocked(const CleanupSignalsBlocked &) = delete;
    CleanupSignalsBlocked &operator=(const CleanupSignalsBlocked &) = delete;

private:
    sigset_t previous_;
};

// Called with the cleanup signals blocked. A signal that was ignored when
// the run started (nohup, a background job) stays ignored.
void WatchTemporary(const std::string &temp)
{
    tempToRemove = strdup(temp.c_str());
    if (!tempToRemove)
        return;
    struct sigaction action = {};
    action.sa_handler = RemoveTempAndStop;
    action.sa_mask = CleanupSignals();
    action.sa_flags = SA_RESETHAND;
    for (size_t i = 0; i < std::size(kCleanupSignals); ++i) {
        sigaction(kCleanupSignals[i], nullptr, &previousActions[i]);
        if (previousActions[i].sa_handler != SIG_IGN)
            sigaction(kCleanupSignals[i], &action, nullptr);
    }
}

// Called with the cleanup signals blocked, once the temporary file is gone.
void UnwatchTemporary()
{
    if (!tempToRemove)
        return;
    for (size_t i = 0; i < std::size(kCleanupSignals); ++i)
        sigaction(kCleanupSignals[i], &previousActions[i], nullptr);
    free(tempToRemove);
    tempToRemove = nullptr;
}

mode_t NewFileMode()
{
    mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

// A temporary file beside target, with the permissions target has (or
// that a new file would get), open in out->file.
bool OpenTemporary(const std::string &target, const struct stat *existing, TagsOutput *out)
{
    std::string temp = DirName(target) + "/.quillmark-XXXXXX";
    int fd;
    {
        // No signal between the file's creation and the handler that
        // removes it.
        CleanupSignalsBlocked blocked;
        fd = mkstemp(temp.data());
        if (fd >= 0)
            WatchTemporary(temp);
    }
    if (fd < 0)
        return false;
    if (existing) {
        fchmod(fd, existing->st_mode & 07777);
        // Only works with privileges; otherwise the file becomes ours.
        if (existing->st_uid != geteuid() || existing->st_gid != getegid()) {
            [[maybe_unused]] int ignored = fchown(fd, existing->st_uid, existing->st_gid);
        }
    } else {
        fchmod(fd, NewFileMode());
    }
    out->file = fdopen(fd, "w");
    out->temp = temp;
    if (!out->file) {
        close(fd);
        CommitTagsOutput(out, false);
        *out = TagsOutput{};
        return false;
    }
    out->target = target;
    return true;
}

// path made absolute and normalised. A ".." takes away what the kernel's
// lookup takes away: the folder that the path before it leads to once its
// links are followed (lnk/.. is the parent of lnk's target), and on the
// text alone where that folder does not exist.
std::string NormalPath(const char *path)
{
    std::string whole = path;
    if (whole.empty() || whole[0] != '/') {
        char cwd[PATH_MAX];
        if (!getcwd(cwd, sizeof cwd))
            return whole;
        whole = std::string(cwd) + "/" + whole;
    }
    std::string done;  // "" for the root, else "/a/b"
    for (size_t at = 0; at <= whole.size();) {
        size_t end = whole.find('/', at);
        if (end == std::string::npos)
            end = whole.size();
        const std::string part = whole.substr(at, end - at);
        at = end + 1;
        if (part.empty() || part == ".")
            continue;
        if (part != "..") {
            done += "/" + part;
            continue;
        }
        if (char *real = realpath(done.empty() ? "/" : done.c_str(), nullptr)) {
            done = strcmp(real, "/") == 0 ? "" : real;
            free(real);
        }
        done.erase(std::min(done.size(), done.find_last_of('/')));
    }
    return done.empty() ? "/" : done;
}

// Where output to path goes: the file (or descriptor) it leads to, or for a
// file not there yet, its folder and name. False when that cannot be told.
bool OutputIdentity(const char *path, struct stat *st, std::string *name)
{
    std::string target;
    int fd;
    switch (ResolveLinks(path, &target, &fd)) {
    case Resolved::kFailed:
        return false;
    case Resolved::kDescriptor:
        name->clear();
        return fstat(fd, st) == 0;
    case Resolved::kPath:
        break;
    }
    if (stat(target.c_str(), st) == 0) {
        name->clear();
        return true;
    }
    size_t slash = target.find_last_of('/');
    *name = slash == std::string::npos ? target : target.substr(slash + 1);
    return stat(DirName(target).c_str(), st) == 0;
}

}  // namespace

bool SameOutputFile(const char *a, const char *b)
{
    if (NormalPath(a) == NormalPath(b))
        return true;
    struct stat stA, stB;
    std::string nameA, nameB;
    return OutputIdentity(a, &stA, &nameA) && OutputIdentity(b, &stB, &nameB) && stA.st_dev == stB.st_dev &&
           stA.st_ino == stB.st_ino && nameA == nameB;
}

bool OpenTagsOutput(const char *path, TagsOutput *out)
{
    *out = TagsOutput{};
    if (*path == '\0')
        return false;
    // A file size limit fails the write, which is reported, rather than
    // killing the run with the temporary file left behind.
    signal(SIGXFSZ, SIG_IGN);
    std::string target;
    int fd;
    switch (ResolveLinks(path, &target, &fd)) {
    case Resolved::kFailed:
        return false;
    case Resolved::kDescriptor:
        return OpenDescriptor(fd, out);
    case Resolved::kPath:
        break;
    }
    struct stat st;
    if (stat(target.c_str(), &st) != 0) {
        // Only a missing file is created; any other failure (a loop in the
        // directories, no permission to look) makes the path unusable.
        if (errno != ENOENT || target.back() == '/')
            return false;
        return OpenTemporary(target, nullptr, out);
    }
    if (S_ISDIR(st.st_mode))
        return false;
    if (!S_ISREG(st.st_mode)) {
        // A device, a FIFO, a socket: nothing there to replace.
        out->file = fopen(target.c_str(), "w");
        return out->file != nullptr;
    }
    // A file its owner may not write is not replaced behind their back,
    // even where the directory would allow it.
    if (access(target.c_str(), W_OK) != 0)
        return false;
    return OpenTemporary(target, &st, out);
}

bool CommitTagsOutput(TagsOutput *out, bool ok)
{
    if (out->temp.empty())
        return ok;
    // No fsync: the tags file is made again by the next run, and waiting
    // for the disk would cost more than the rest of a small run.
    // A signal that comes meanwhile ends the run once nothing is left.
    CleanupSignalsBlocked blocked;
    if (ok && rename(out->temp.c_str(), out->target.c_str()) != 0)
        ok = false;
    if (!ok)
        unlink(out->temp.c_str());
    UnwatchTemporary();
    return ok;
}

std::string RealPath(const char *path)
{
    char *real = realpath(path, nullptr);
    if (!real)
        return "";
    std::string resolved = real;
    free(real);
    return resolved;
}
