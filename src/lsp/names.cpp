/*
 * Finds the name at a column of a line and works out which full names it can stand for. NameAt
 * cuts the name out, ScopeAt walks upwards to the nearest global label, and ResolveName joins that
 * label to a local name before looking it up.
 */
#include "lsp/names.h"

#include <algorithm>
#include <unordered_set>

#include "common/ascii.h"

bool IsNameChar(char c)
{
    return IsAsciiLetter(c) || (c >= '0' && c <= '9') || c == '_' || c == '.' || c == '#' || c == '@' || c == '$';
}

bool NameAt(std::string_view line, size_t column, size_t *start, size_t *end)
{
    // A column just past a name still counts: in "call foo", column 8 is the line's end, so it
    // steps back to 7 and gives start 5, end 8.
    if (column >= line.size() || !IsNameChar(line[column])) {
        if (column == 0 || column > line.size() || !IsNameChar(line[column - 1]))
            return false;
        --column;
    }
    *start = column;
    while (*start > 0 && IsNameChar(line[*start - 1]))
        --*start;
    *end = column + 1;
    while (*end < line.size() && IsNameChar(line[*end]))
        ++*end;
    return true;
}

bool IsLocalReference(const std::string &name)
{
    return name.size() >= 2 && name[0] == '.' && name.find('.', 1) == std::string::npos;
}

std::string GlobalLabelOf(std::string_view line)
{
    size_t i = 0;
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
        ++i;
    const size_t start = i;
    if (i >= line.size() || !(IsAsciiLetter(line[i]) || line[i] == '_'))
        return "";
    // Stopping at '.' keeps a line such as "Main.loop:" from opening a scope.
    while (i < line.size() && IsNameChar(line[i]) && line[i] != '.')
        ++i;
    if (i >= line.size() || line[i] != ':')
        return "";
    return std::string(line.substr(start, i - start));
}

std::string ScopeAt(const Document &doc, size_t line)
{
    for (size_t l = std::min(line + 1, doc.lineStarts.size()); l-- > 0;) {
        std::string label = GlobalLabelOf(LineText(doc, l));
        if (!label.empty())
            return label;
    }
    return "";
}

std::vector<std::string> ResolveName(const TagIndex &tags, const TagIndex *uses, const std::string &name,
                                     const std::string &scope)
{
    auto known = [&](const std::string &n) {
        return tags.nameIds.count(n) > 0 || (uses && uses->nameIds.count(n) > 0);
    };
    if (!IsLocalReference(name)) {
        // With uses given, a global name is returned even when neither index knows it.
        if (uses || tags.nameIds.count(name))
            return {name};
        return {};
    }
    if (!scope.empty() && known(scope + name))
        return {scope + name};
    std::vector<std::string> found;
    std::unordered_set<std::string> seen;
    for (const TagIndex *index : {&tags, uses}) {
        if (!index)
            continue;
        auto at = index->locals.find(name);
        if (at == index->locals.end())
            continue;
        // Ids count within their own index, so duplicates across the two are found by name.
        for (uint32_t id : at->second)
            if (seen.insert(index->names[id]).second)
                found.push_back(index->names[id]);
    }
    return found;
}
