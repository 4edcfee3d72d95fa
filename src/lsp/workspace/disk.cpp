/*
 * Reads the real file system through std::filesystem and the platform's calls, with paths held as
 * UTF-8 strings. FilesBelow and FilesIn share one template, Files, whose iterator type decides
 * whether the folders below are entered.
 */
#include "lsp/workspace/disk.h"

#include <filesystem>
#include <type_traits>

#include "common/ascii.h"
#include "common/readall.h"
#include "lsp/workspace/uri.h"
#include "platform/platform.h"

namespace {

namespace fs = std::filesystem;

// Paths are UTF-8 here, whatever the system's own form.
std::string Utf8(const fs::path &path)
{
    const std::u8string s = path.u8string();
    return std::string(s.begin(), s.end());
}

bool EndsInOneOf(const std::string &name, const std::vector<std::string> &suffixes)
{
    // Only the name is lowered, so suffixes must come in lower case: ".sym" finds GAME.SYM, ".SYM"
    // would find nothing.
    const std::string lower = LowerAscii(name);
    for (const std::string &s : suffixes)
        if (lower.size() >= s.size() && lower.compare(lower.size() - s.size(), s.size(), s) == 0)
            return true;
    return false;
}

// The regular files that the iterator walks in folder whose names end in
// one of suffixes; below it, folders whose names begin with a dot skipped.
template <class Walk>
std::vector<std::string> Files(const std::string &folder, const std::vector<std::string> &suffixes)
{
    std::vector<std::string> paths;
    std::error_code ec;
    Walk it(fs::path(std::u8string(folder.begin(), folder.end())), fs::directory_options::skip_permission_denied, ec);
    // An error in opening or stepping ends the walk, and the paths found until then are returned,
    // in no promised order.
    for (const Walk end; !ec && it != end; it.increment(ec)) {
        const std::string name = Utf8(it->path().filename());
        // Kept apart from ec: an entry whose type cannot be read is left out, and the walk goes
        // on.
        std::error_code typeError;
        if (it->is_directory(typeError)) {
            // directory_iterator has no disable_recursion_pending, so this must not be compiled
            // for it.
            if constexpr (std::is_same_v<Walk, fs::recursive_directory_iterator>)
                if (!name.empty() && name[0] == '.')
                    it.disable_recursion_pending();
        } else if (EndsInOneOf(name, suffixes) && it->is_regular_file(typeError)) {
            paths.push_back(NormalPath(Utf8(it->path())));
        }
    }
    return paths;
}

}  // namespace

bool RealDisk::Stamp(const std::string &path, int64_t *mtime, int64_t *size)
{
    return !path.empty() && FileStamp(path.c_str(), mtime, size);
}

bool RealDisk::Read(const std::string &path, std::string *text)
{
    FILE *f = OpenForReading(path.c_str());
    if (!f)
        return false;
    // The result is held so that f is closed after a failed read too.
    const bool ok = ReadAll(f, text);
    fclose(f);
    return ok;
}

std::vector<std::string> RealDisk::FilesBelow(const std::string &folder, const std::vector<std::string> &suffixes)
{
    return Files<fs::recursive_directory_iterator>(folder, suffixes);
}

std::vector<std::string> RealDisk::FilesIn(const std::string &folder, const std::vector<std::string> &suffixes)
{
    return Files<fs::directory_iterator>(folder, suffixes);
}

std::string RealDisk::RealPath(const std::string &path)
{
    // Without the :: this method would call itself.
    return ::RealPath(path.c_str());
}
