/*
 * Answers one query as text lines by passing its position to the handler for its kind and
 * flattening what comes back. Definitions and references are first gathered as places, whose
 * columns are found afterwards by searching each line for the word asked about. The other kinds
 * add their lines directly, and callers and callees bring exact ranges that only need converting
 * to bytes. A query by name goes through the same handlers by way of a temporary document, which
 * has to be closed on both ways out.
 */
#include "lsp/features/querylines.h"

#include <string>
#include <string_view>
#include <vector>

#include "lsp/workspace/documents.h"
#include "lsp/features/addressing.h"
#include "lsp/features/calls.h"
#include "lsp/features/lookup.h"
#include "lsp/text/names.h"
#include "lsp/features/requests.h"
#include "lsp/workspace/uri.h"

namespace {

// A document that is no file, so that no search finds it, for a name asked
// about by itself.
constexpr char kNameUri[] = "untitled:quillmark-query";

// A path as grep prints it: below the folder relative to it, else whole.
std::string Shown(const std::string &path, const std::string &folder)
{
    // The slash test keeps a sibling folder from matching: with folder /p, /p/a.asm becomes a.asm
    // while /px/a.asm stays whole. The size test comes first, so the index is in range and the
    // remainder is never empty.
    if (!folder.empty() && path.size() > folder.size() + 1 && path.compare(0, folder.size(), folder) == 0 &&
        path[folder.size()] == '/')
        return path.substr(folder.size() + 1);
    return path;
}

// The byte column (from 0) of the first name in line that the word asked
// about stands for: itself, or a local .x written as .x or Scope.x; 0 for
// none, the line's start.
size_t ColumnOf(std::string_view line, const std::string &word)
{
    // For Main.loop the local part is .loop, so in "    jr .loop" the match is at 7, which the
    // caller prints as column 8. A word without a dot leaves it empty, and only an exact match
    // counts.
    const size_t dot = word.rfind('.');
    const std::string local = dot == std::string::npos ? "" : word.substr(dot);
    for (size_t at = 0, start, end; NextName(line, at, &start, &end); at = end) {
        std::string_view name = line.substr(start, end - start);
        if (name == word || (!local.empty() && name.size() >= local.size() &&
                             name.compare(name.size() - local.size(), local.size(), local) == 0))
            return start;
    }
    return 0;
}

// The word at a position, as written.
std::string WordAt(Request &rq, const TextPosition &pos)
{
    Source source;
    std::string_view line;
    size_t column, start, end;
    // The order matters: line and column are set by the first call and read by the second.
    if (!LineAtPosition(rq, pos, &source, &line, &column) || !NameAt(line, column, &start, &end))
        return "";
    return std::string(line.substr(start, end - start));
}

}  // namespace

std::variant<std::vector<std::string>, Refusal> QueryLines(Request &rq, const std::string &kind,
                                                           const TextPosition &at, const std::string &name,
                                                           const std::string &relativeTo, const std::string &address)
{
    TextPosition pos = at;
    if (!name.empty()) {
        // The name becomes the whole text of the document, so position 0:0 falls on it and the
        // position passed in is not used.
        SetDocument(rq.ws, kNameUri, name);
        pos = {kNameUri, 0, 0};
    }
    std::vector<std::string> lines;
    std::vector<Place> places;
    const std::string folder = NormalPath(relativeTo);
    // A place given with its column (from a range, in the session's
    // characters) and its text.
    auto placeLine = [&](const std::string &path, const LineSpan &at, const std::string &prefix) {
        // With UTF-16 positions, a start of 3 after one é is byte 4, printed as column 5.
        std::string_view text = LineText(FileDocument(rq, path), at.line);
        lines.push_back(Shown(path, folder) + ":" + std::to_string(at.line + 1) + ":" +
                        std::to_string(ByteColumn(text, at.start, rq.session.utf8Positions) + 1) + ":" + prefix +
                        std::string(text));
    };
    if (kind == "definition") {
        places = Definition(rq, pos);
    } else if (kind == "references") {
        places = References(rq, pos, false);
    } else if (kind == "name") {
        // No result here leaves the list empty, which is an answer and not a refusal.
        if (const auto names = TagNames(rq, pos)) {
            lines = {names->written, names->name};
            lines.insert(lines.end(), names->tags.begin(), names->tags.end());
        }
    } else if (kind == "names") {
        lines = AllTagNames(rq);
    } else if (kind == "callers" || kind == "callees") {
        for (const CallItem &item : PrepareCallHierarchy(rq, pos))
            for (const CallGroup &g : kind == "callers" ? IncomingCalls(rq, item.at) : OutgoingCalls(rq, item.at)) {
                // A group with three ranges gives three lines for callers, but one for callees,
                // whose ranges are not looked at.
                if (kind == "callees")
                    placeLine(g.item.path, g.item.selection, "");
                else
                    for (const LineSpan &r : g.ranges)
                        placeLine(g.item.path, r, g.item.name + ": ");
            }
    } else if (kind == "address") {
        for (const WorkspaceSymbol &s : AddressSymbols(rq, address)) {
            std::string_view text = LineText(FileDocument(rq, s.place.path), s.place.line);
            // The symbol's name is cut at the first plus or space before the search, so Main+5 is
            // looked for as Main; with neither, the whole name is used.
            lines.push_back(Shown(s.place.path, folder) + ":" + std::to_string(s.place.line + 1) + ":" +
                            std::to_string(ColumnOf(text, s.name.substr(0, s.name.find_first_of("+ "))) + 1) +
                            ":" + s.name);
        }
    } else {
        // This return skips the closing at the end, so the temporary document is closed here too.
        if (!name.empty())
            CloseDocument(rq.ws, kNameUri);
        return Refusal{"no such query: " + kind};
    }
    // The word is read from the document only when there are places to print and no name was
    // given.
    const std::string word = places.empty() ? "" : name.empty() ? WordAt(rq, pos) : name;
    for (const Place &p : places) {
        std::string_view lineText = LineText(FileDocument(rq, p.path), p.line);
        // A line that does not write the word still gets a valid column, 1, because the search
        // returns 0.
        lines.push_back(Shown(p.path, folder) + ":" + std::to_string(p.line + 1) + ":" +
                        std::to_string(ColumnOf(lineText, word) + 1) + ":" + std::string(lineText));
    }
    if (!name.empty())
        CloseDocument(rq.ws, kNameUri);
    return lines;
}
