#include "common/normalpath.h"

#include <vector>

std::string NormalisePath(const std::string &path, bool backslashes)
{
    std::string p = path;
    std::string prefix;
    if (backslashes) {
        for (char &c : p)
            if (c == '\\')
                c = '/';
        if (p.size() >= 2 && p[1] == ':' && ((p[0] >= 'A' && p[0] <= 'Z') || (p[0] >= 'a' && p[0] <= 'z'))) {
            prefix = p.substr(0, 2);
            if (prefix[0] >= 'a')
                prefix[0] = static_cast<char>(prefix[0] - 'a' + 'A');
            p = p.substr(2);
        }
    }
    const bool absolute = !p.empty() && p[0] == '/';
    std::vector<std::string> parts;
    for (size_t at = 0; at <= p.size();) {
        size_t end = p.find('/', at);
        if (end == std::string::npos)
            end = p.size();
        std::string part = p.substr(at, end - at);
        at = end + 1;
        if (part.empty() || part == ".")
            continue;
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
