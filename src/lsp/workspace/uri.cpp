/*
 * Turns file: URIs into paths and back, and joins, splits and normalises paths as plain text.
 * Nothing is shared between calls. kBackslashSeparates selects the Windows rules throughout:
 * drives and '\' have a meaning only when it is set, and elsewhere '\' is an ordinary byte that
 * UriFromPath escapes.
 */
#include "lsp/workspace/uri.h"

#include "common/ascii.h"
#include "common/normalpath.h"
#include "platform/platform.h"

namespace {

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool IsAbsolute(const std::string &path)
{
    if (!path.empty() && path[0] == '/')
        return true;
    return kBackslashSeparates && ((!path.empty() && path[0] == '\\') || (HasDrive(path) && path.size() > 2));
}

}  // namespace

// The prefix test is case-sensitive, and a URI with no '/' after its host gives "" too.
std::string PathFromUri(const std::string &uri)
{
    const std::string scheme = "file://";
    if (uri.compare(0, scheme.size(), scheme) != 0)
        return "";
    std::string rest = uri.substr(scheme.size());
    // The authority (a host) is not a path; "localhost" and "" are this one.
    size_t slash = rest.find('/');
    if (slash == std::string::npos)
        return "";
    rest = rest.substr(slash);
    std::string path;
    for (size_t i = 0; i < rest.size(); ++i) {
        int hi, lo;
        // An escape needs two hex digits inside the string; otherwise its '%' is kept as it
        // stands. "%3A" gives 3 * 16 + 10 = 58, a ':'.
        if (rest[i] == '%' && i + 2 < rest.size() && (hi = HexValue(rest[i + 1])) >= 0 &&
            (lo = HexValue(rest[i + 2])) >= 0) {
            path.push_back(static_cast<char>(hi * 16 + lo));
            i += 2;
        } else {
            path.push_back(rest[i]);
        }
    }
    // "/C:/x" is the Windows path "C:/x".
    if (kBackslashSeparates && HasDrive(path, 1) && path.size() > 3 && path[3] == '/')
        path.erase(0, 1);
    return path;
}

std::string UriFromPath(const std::string &path)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string uri = "file://";
    const bool drive = kBackslashSeparates && HasDrive(path);
    if (drive)
        uri += '/';
    for (size_t i = 0; i < path.size(); ++i) {
        // Unsigned, so that the shift below indexes kHex with 0 to 15 for bytes above 0x7F: 0xC3
        // becomes "%C3".
        auto c = static_cast<unsigned char>(path[i]);
        bool keep = IsAsciiLetter(static_cast<char>(c)) || (c >= '0' && c <= '9') || c == '-' ||
                    c == '.' || c == '_' || c == '~' || c == '/' || (c == ':' && i == 1 && drive);
        if (keep) {
            uri += static_cast<char>(c);
        } else if (c == '\\' && kBackslashSeparates) {
            uri += '/';
        } else {
            uri += '%';
            uri += kHex[c >> 4];
            uri += kHex[c & 15];
        }
    }
    return uri;
}

std::string NormalPath(const std::string &path)
{
    return NormalisePath(path, kBackslashSeparates);
}

std::string JoinPath(const std::string &base, const std::string &relative)
{
    // An empty base must not put a '/' in front, which would make relative absolute.
    if (IsAbsolute(relative) || base.empty())
        return relative;
    return base + "/" + relative;
}

std::string FolderOf(const std::string &path)
{
    size_t slash = path.find_last_of(kBackslashSeparates ? "/\\" : "/");
    if (slash == std::string::npos)
        return ".";
    // For "/x" the slash is at 0, and cutting there would leave an empty string instead of the
    // root.
    return slash == 0 ? "/" : path.substr(0, slash);
}
