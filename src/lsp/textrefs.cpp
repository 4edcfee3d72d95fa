/*
 * Walks a document line by line through one ScopeReader, whose state carries over from each line
 * to the next, and hands the names written in the code part of the line to a callback. IndexNames
 * runs on the same walk, so the two agree on what counts as a name.
 */
#include "lsp/textrefs.h"

void ForEachName(const Document &doc, const LabelLines &made, const std::string &firstScope, const NameFound &found)
{
    ScopeReader reader;
    std::string code;
    bool globalSeen = false;
    for (size_t l = 0; l < doc.lineStarts.size(); ++l) {
        const std::string &scope = ReadScopeLine(&reader, LineText(doc, l), l, made, &code);
        globalSeen = globalSeen || !reader.scope.empty();
        const bool inMacro = reader.inBody;
        const std::string &localScope = globalSeen ? scope : firstScope;
        const auto line = static_cast<uint32_t>(l);
        for (size_t at = 0; at < code.size();) {
            if (!IsNameChar(code[at])) {
                ++at;
                continue;
            }
            size_t end = at;
            size_t dots = 0;
            while (end < code.size() && IsNameChar(code[end]))
                dots += code[end++] == '.';
            // at passes the whole run before the tests below, so a skipped a.b.c is not looked at
            // again in parts.
            const size_t start = at;
            at = end;
            // At most one dot, and not the last character: Foo. is Foo
            // followed by something else.
            if (dots > 1 || code[end - 1] == '.')
                continue;
            if (code[start] != '.') {
                found(code.substr(start, end - start), line, start, end);
            } else if (end - start >= 2 && !localScope.empty() && !inMacro) {
                // In scope Foo, .x at columns 4 to 6 is found as Foo.x, still with 4 and 6.
                found(localScope + code.substr(start, end - start), line, start, end);
            }
        }
    }
}

NameLines IndexNames(const Document &doc, const LabelLines &made, const std::string &firstScope)
{
    NameLines lines;
    // Lines come in rising order, so looking at the last entry is enough to keep a line once.
    ForEachName(doc, made, firstScope, [&lines](const std::string &name, uint32_t line, size_t, size_t) {
        std::vector<uint32_t> &list = lines[name];
        if (list.empty() || list.back() != line)
            list.push_back(line);
    });
    return lines;
}
