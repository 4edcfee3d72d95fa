#include "driver/writetags.h"

#include "tags/ctagset.h"
#include "tags/largealloc.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Links are followed by hand, at most this deep (the system's own limit).
constexpr int kMaxLinkHops = 40;

std::string DirName(const std::string &path)
{
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

bool IsDevicePath(const std::string &path)
{
    // /dev/stdout and friends lead through /proc to whatever the descriptor
    // is open on, possibly a regular file: never rename over those.
    return path.rfind("/dev/", 0) == 0 || path.rfind("/proc/", 0) == 0;
}

// The file a chain of symbolic links ends at, even when it does not exist
// yet. Sets *device when the chain passes through a device path.
std::string ResolveLinks(const char *path, bool *device)
{
    std::string p = path;
    *device = IsDevicePath(p);
    for (int hop = 0; hop < kMaxLinkHops; ++hop) {
        struct stat st;
        if (lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return p;
        std::string target(static_cast<size_t>(st.st_size) + 1, '\0');
        ssize_t n = readlink(p.c_str(), target.data(), target.size());
        if (n < 0 || static_cast<size_t>(n) >= target.size())
            return p;
        target.resize(static_cast<size_t>(n));
        p = target[0] == '/' ? target : DirName(p) + "/" + target;
        *device = *device || IsDevicePath(p);
    }
    return p;
}

// Writes every line; false on any failure, the close included.
bool WriteLines(FILE *f, CtagList list)
{
    // Lines are gathered into one buffer and handed over in large writes.
    // A small output takes a small buffer; a large one a block on a huge
    // page, which costs one page fault where ordinary pages cost hundreds.
    constexpr size_t kSmallBytes = size_t{256} << 10;
    constexpr size_t kLargeBytes = size_t{2} << 20;
    static char small[kSmallBytes];
    void *large = list.count > kSmallBytes / 32 ? AllocLarge(kLargeBytes) : nullptr;
    char *buffer = large ? static_cast<char *>(large) : small;
    const size_t size = large ? kLargeBytes : kSmallBytes;
    size_t used = 0;
    bool ok = true;
    // Sorted order visits the entries all over memory: fetch some way
    // ahead so that the misses overlap.
    constexpr size_t kAhead = 16;
    for (size_t i = 0; i < list.count && ok; ++i) {
        if (i + kAhead < list.count)
            PrefetchCtagRef(CtagById(list.refs[i + kAhead].id), list.refs[i + kAhead].nameLen);
        if (size - used < kMaxCtagLineLen + 1) {
            ok = fwrite(buffer, 1, used, f) == used;
            used = 0;
        }
        auto len = static_cast<size_t>(FormatCtag(CtagById(list.refs[i].id), buffer + used));
        buffer[used + len] = '\n';
        used += len + 1;
    }
    if (ok && used)
        ok = fwrite(buffer, 1, used, f) == used;
    FreeLarge(large, kLargeBytes);
    if (fflush(f) != 0 || ferror(f))
        ok = false;
    if (fclose(f) != 0)
        ok = false;
    return ok;
}

const char *WriteInPlace(const std::string &path, CtagList list)
{
    FILE *f = fopen(path.c_str(), "w");
    if (!f)
        return kCantOpenTags;
    return WriteLines(f, list) ? nullptr : kErrorWritingTags;
}

mode_t NewFileMode()
{
    mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

}  // namespace

const char *WriteCtags(const char *path, CtagList list)
{
    if (*path == '\0')
        return kCantOpenTags;
    bool device;
    std::string target = ResolveLinks(path, &device);
    struct stat st;
    bool exists = stat(target.c_str(), &st) == 0;
    if (device || (exists && !S_ISREG(st.st_mode)) || target.back() == '/')
        return WriteInPlace(target, list);
    // A file its owner may not write is not replaced behind their back,
    // even where the directory would allow it.
    if (exists && access(target.c_str(), W_OK) != 0)
        return kCantOpenTags;

    std::string tmpName = DirName(target) + "/.quillmark-XXXXXX";
    int fd = mkstemp(tmpName.data());
    if (fd < 0) {
        // The directory takes no new file; the file itself may still be
        // writable, at the cost of writing it in place.
        return exists ? WriteInPlace(target, list) : kCantOpenTags;
    }
    if (exists) {
        fchmod(fd, st.st_mode & 07777);
        if (st.st_uid != geteuid() || st.st_gid != getegid()) {
            // Only works with privileges; otherwise the file becomes ours.
            [[maybe_unused]] int ignored = fchown(fd, st.st_uid, st.st_gid);
        }
    } else {
        fchmod(fd, NewFileMode());
    }
    FILE *f = fdopen(fd, "w");
    if (!f) {
        close(fd);
        unlink(tmpName.c_str());
        return kErrorWritingTags;
    }
    if (!WriteLines(f, list) || rename(tmpName.c_str(), target.c_str()) != 0) {
        unlink(tmpName.c_str());
        return kErrorWritingTags;
    }
    return nullptr;
}
