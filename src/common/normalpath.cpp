/*
 * Splits a path at its slashes, keeps a stack of the parts that count and joins them again,
 * without asking the file system.
 */
#include "common/normalpath.h"

#include <vector>

#include "common/ascii.h"

bool HasDrive(const std::string &path, size_t at)
{
    return path.size() >= at + 2 && path[at + 1] == ':' && IsAsciiLetter(path[at]);
}

std::string NormalisePath(const std::string &path, bool backslashes)
{
    std::string p = path;
    std::string prefix;
    if (backslashes) {
        for (char &c : p)
            if (c == '\\')
                c = '/';
        if (HasDrive(p)) {
            prefix = {UpperAscii(p[0]), ':'};
            p = p.substr(2);
        }
    }
    const bool absolute = !p.empty() && p[0] == '/';
    std::vector<std::string> parts;
    // With <=, the last round may see an empty part, which is dropped; at then passes p.size() and
    // the loop ends.
    for (size_t at = 0; at <= p.size();) {
        size_t end = p.find('/', at);
        if (end == std::string::npos)
            end = p.size();
        std::string part = p.substr(at, end - at);
        at = end + 1;
        if (part.empty() || part == ".")
            continue;
        // "a/b/.." becomes "a", while "../.." keeps both parts, as a kept ".." is not popped. At
        // the root of an absolute path ".." is dropped.
        if (part == ".." && !parts.empty() && parts.back() != "..")
            parts.pop_back();
        else if (part != ".." || !absolute)
            parts.push_back(part);
    }
    std::string normal = prefix + (absolute ? "/" : "");
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i)
            normal += '/';
        normal += parts[i];
    }
    return normal.empty() ? "." : normal;
}
