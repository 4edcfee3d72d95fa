#include "lsp/features/querylines.h"

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "lsp/workspace/documents.h"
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
    const size_t dot = word.rfind('.');
    const std::string local = dot == std::string::npos ? "" : word.substr(dot);
    for (size_t i = 0; i < line.size();) {
        size_t start, end;
        if (!IsNameChar(line[i]) || !NameAt(line, i, &start, &end) || start != i) {
            ++i;
            continue;
        }
        std::string_view name = line.substr(start, end - start);
        if (name == word || (!local.empty() && name.size() >= local.size() &&
                             name.compare(name.size() - local.size(), local.size(), local) == 0))
            return start;
        i = end;
    }
    return 0;
}

// The JSON of a reply, whether made as values or as text.
Json ResultOf(const Reply &r)
{
    return r.raw.empty() ? r.result : Json::parse(r.raw, nullptr, false);
}

// The word at the request's position, as written.
std::string WordAt(Request &rq, const Json &params)
{
    Source source;
    TextPosition pos;
    std::string_view line;
    size_t column, start, end;
    if (!LineAtPosition(rq, params, &source, &pos, &line, &column) || !NameAt(line, column, &start, &end))
        return "";
    return std::string(line.substr(start, end - start));
}

}  // namespace

Reply QueryLines(Request &rq, const Json &params)
{
    const std::string kind = StringMember(params, "kind");
    const std::string name = StringMember(params, "name");
    const std::string relativeTo = NormalPath(StringMember(params, "relativeTo"));
    Json ask = params;
    if (!name.empty()) {
        SetDocument(rq.ws, kNameUri, name);
        ask["textDocument"] = {{"uri", kNameUri}};
        ask["position"] = {{"line", 0u}, {"character", 0u}};
    }
    Reply r;
    r.result = Json::array();
    Json answer;
    if (kind == "definition") {
        answer = ResultOf(Definition(rq, ask));
    } else if (kind == "references") {
        ask["context"] = {{"includeDeclaration", false}};
        answer = ResultOf(References(rq, ask));
    } else if (kind == "name") {
        answer = ResultOf(TagNames(rq, ask));
        if (answer.is_object()) {
            r.result.push_back(StringMember(answer, "written"));
            r.result.push_back(StringMember(answer, "name"));
            if (const Json *tags = Member(answer, "tags"); tags && tags->is_array())
                for (const Json &t : *tags)
                    r.result.push_back(t);
        }
    } else if (kind == "names") {
        r.result = ResultOf(AllTagNames(rq, ask));
    } else {
        r = ErrorReply(kInvalidParams, "no such query: " + kind);
    }
    if ((kind == "definition" || kind == "references") && answer.is_array()) {
        const std::string word = name.empty() ? WordAt(rq, ask) : name;
        std::map<std::string, std::vector<size_t>> lineStarts;  // of each file named
        for (const Json &location : answer) {
            const std::string path = PathFromUri(StringMember(location, "uri"));
            const Json *range = Member(location, "range");
            const Json *start = range ? Member(*range, "start") : nullptr;
            const Json *line = start ? Member(*start, "line") : nullptr;
            if (path.empty() || !line || !line->is_number_unsigned())
                continue;
            const auto l = line->get<size_t>();
            const std::string &text = FileText(rq, path);
            auto [starts, added] = lineStarts.try_emplace(path);
            if (added)
                starts->second = LineStarts(text);
            std::string_view lineText = TextLine(text, starts->second, l);
            r.result.push_back(Shown(path, relativeTo) + ":" + std::to_string(l + 1) + ":" +
                               std::to_string(ColumnOf(lineText, word) + 1) + ":" + std::string(lineText));
        }
    }
    if (!name.empty())
        CloseDocument(rq.ws, kNameUri);
    return r;
}
