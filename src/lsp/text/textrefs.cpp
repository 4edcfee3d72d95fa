/*
 * Walks a document's lines to list its names, INCLUDEs and global labels. Each walk starts a fresh
 * reader and feeds it every line from the first, since open comments, strings, macro bodies and
 * scopes carry over. ForEachName does the work for IndexNames; the other two make walks of their
 * own. Lines are counted from 0.
 */
#include "lsp/text/textrefs.h"

namespace {

// Calls found(start, end) for each name in text (code, or with inComment a
// comment's text) that stands whole: at most one dot, and not at its end.
template <typename Found>
void ScanNames(const std::string &text, bool inComment, const Found &found)
{
    for (size_t at = 0, start, end; NextName(text, at, &start, &end); at = end) {
        // In a comment, dots at the end are punctuation: "see Main.loop." gives Main.loop. A run
        // of dots alone shrinks to nothing and is dropped.
        size_t stop = end;
        if (inComment)
            while (stop > start && text[stop - 1] == '.')
                --stop;
        // Foo. is Foo followed by something else.
        if (stop == start || text[stop - 1] == '.')
            continue;
        size_t dots = 0;
        for (size_t i = start; i < stop; ++i)
            dots += text[i] == '.';
        if (dots <= 1)
            found(start, stop);
    }
}

}  // namespace

// needle is sought in the line as written, not in the full name: a search for Main.loop must pass
// loop, say, or lines with just .loop are missed.
void ForEachName(const Document &doc, const LabelLines &made, const std::string &firstScope, const NameFound &found,
                 bool withComments, std::string_view needle)
{
    ScopeReader reader;
    std::string code, comments;
    for (size_t l = 0; l < doc.lineStarts.size(); ++l) {
        const std::string_view text = LineText(doc, l);
        const bool wanted = needle.empty() || text.find(needle) != std::string_view::npos;
        // Lines without needle are read all the same, to keep the scope right; they are just not
        // reported.
        const std::string &scope =
            ReadScopeLine(&reader, text, l, made, &code, withComments && wanted ? &comments : nullptr);
        if (!wanted)
            continue;
        const bool inBody = reader.inBody;
        const std::string &localScope = reader.scoped ? scope : firstScope;
        const auto line = static_cast<uint32_t>(l);
        std::string name;
        auto report = [&](const std::string &part, bool inComment) {
            ScanNames(part, inComment, [&](size_t start, size_t end) {
                // With Main in force, .loop is reported as Main.loop. In a macro's body it is
                // dropped, as its scope is that of the call.
                if (part[start] != '.') {
                    name.assign(part, start, end - start);
                } else if (end - start >= 2 && !localScope.empty() && !inBody) {
                    name = localScope;
                    name.append(part, start, end - start);
                } else {
                    return;
                }
                // start and end span the name as written, so for a local one they can be shorter
                // than name.
                found({name, line, start, end, inComment, inBody});
            });
        };
        // Code goes before comments, so the sites of one line need not come in column order.
        report(code, false);
        if (withComments)
            report(comments, true);
    }
}

NameLines IndexNames(const Document &doc, const LabelLines &made, const std::string &firstScope)
{
    NameLines lines;
    ForEachName(doc, made, firstScope, [&lines](const NameSite &site) {
        std::vector<uint32_t> &list = lines[site.name];
        // Lines arrive in ascending order, so comparing with the last entry is enough to list each
        // line once.
        if (list.empty() || list.back() != site.line)
            list.push_back(site.line);
    });
    return lines;
}

std::vector<IncludeLine> IncludesOf(const Document &doc)
{
    std::vector<IncludeLine> includes;
    CodeState state;
    // No macro is followed here, so an INCLUDE in a macro's body is listed too.
    for (size_t l = 0; l < doc.lineStarts.size(); ++l)
        if (std::string file = IncludedFile(LineText(doc, l), &state); !file.empty())
            includes.push_back({l, std::move(file)});
    return includes;
}

std::vector<LabelLine> GlobalLabelLines(const Document &doc, const LabelLines &made)
{
    std::vector<LabelLine> labels;
    ScopeReader reader;
    std::string code;
    for (size_t l = 0; l < doc.lineStarts.size(); ++l) {
        const std::string &scope = ReadScopeLine(&reader, LineText(doc, l), l, made, &code);
        if (reader.inBody)
            continue;
        // An INCLUDE's label is the other file's, not one this line defines.
        auto m = made.find(l);
        if (m != made.end() && KeywordOf(code) == "INCLUDE")
            m = made.end();
        // A label from made wins over one written on the line, as in ReadScopeLine, so the
        // comparison with scope below holds for both.
        const std::string label = m != made.end() ? m->second : GlobalLabelOf(code);
        // Name: MACRO leaves the scope as it was, and defines no label.
        if (!label.empty() && scope == label)
            labels.push_back({static_cast<uint32_t>(l), label});
    }
    return labels;
}
