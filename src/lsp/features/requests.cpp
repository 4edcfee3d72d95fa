#include "lsp/features/requests.h"

#include <algorithm>
#include <cstdio>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "common/ascii.h"
#include "lsp/workspace/documents.h"
#include "lsp/features/lookup.h"
#include "lsp/text/names.h"
#include "lsp/workspace/tagnames.h"
#include "lsp/workspace/renames.h"
#include "lsp/workspace/sources.h"
#include "lsp/workspace/uri.h"

namespace {
// The places as a JSON list, written as text (see AppendLocation).
std::string Locations(Request &rq, const std::vector<Found> &found)
{
    std::string list = "[";
    for (size_t i = 0; i < found.size(); ++i) {
        if (i)
            list += ',';
        AppendLocation(&list, found[i].index->fileUris[found[i].def->file], LineOf(rq, found[i]));
    }
    return list + "]";
}

const char *KindText(char kind)
{
    switch (kind) {
    case 'f':
        return "label in ROM";
    case 'v':
        return "variable";
    case 'd':
        return "constant";
    default:
        return "tag";
    }
}

// SymbolKind: Function, Variable, Constant; Field for other lines.
int SymbolKindOf(char kind)
{
    return kind == 'f' ? 12 : kind == 'v' ? 13 : kind == 'd' ? 14 : 8;
}

// CompletionItemKind: Function, Variable, Constant; Text for other lines.
int CompletionKindOf(char kind)
{
    return kind == 'f' ? 3 : kind == 'v' ? 6 : kind == 'd' ? 21 : 1;
}

// Markdown that shows text as code, whatever backticks it holds.
std::string CodeSpan(const std::string &text)
{
    size_t run = 0, longest = 0;
    for (char c : text) {
        run = c == '`' ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    const std::string fence(longest + 1, '`');
    return fence + " " + text + " " + fence;
}

// The definition's line and the comment lines directly above it, at most
// kMaxHoverComments of them; *omitted: how many more there are.
std::string SourceLines(Request &rq, const std::string &path, uint32_t line, size_t *omitted)
{
    *omitted = 0;
    const std::string &text = FileText(rq, path);
    std::vector<size_t> starts = LineStarts(text);
    if (line >= starts.size())
        return "";
    auto isComment = [&](size_t l) {
        std::string_view t = TextLine(text, starts, l);
        size_t i = t.find_first_not_of(" \t");
        return i != std::string_view::npos && t[i] == ';';
    };
    const auto last = static_cast<size_t>(line);
    size_t first = last;
    while (first > 0 && isComment(first - 1))
        --first;
    if (last - first > kMaxHoverComments) {
        *omitted = last - first - kMaxHoverComments;
        first = last - kMaxHoverComments;
    }
    std::string out;
    for (size_t l = first; l <= last; ++l)
        out += std::string(TextLine(text, starts, l)) + (l < last ? "\n" : "");
    return out;
}

}  // namespace

Reply Definition(Request &rq, const Json &params)
{
    NameAtPosition at;
    Reply r;
    r.result = Json::array();
    if (FindName(rq, params, &at, false))
        r.raw = Locations(rq, Definitions(at));
    return r;
}

Reply TagNames(Request &rq, const Json &params)
{
    NameAtPosition at;
    Reply r;
    r.result = nullptr;
    if (!FindName(rq, params, &at, false))
        return r;
    Json tags = Json::array();
    for (const Found &f : Definitions(at)) {
        const std::string &name = f.index->names[f.def->name];
        if (std::find(tags.begin(), tags.end(), name) == tags.end())
            tags.push_back(name);
    }
    r.result = {{"written", at.name}, {"name", at.scope.empty() ? at.name : at.scope + at.name}, {"tags", tags}};
    return r;
}

Reply AllTagNames(Request &rq, const Json &)
{
    std::set<std::string> names;
    for (Folder &folder : rq.ws.folders) {
        RefreshFolder(rq.ws, &folder, rq.log);
        for (const std::string &name : folder.tags.index.names)
            names.insert(CurrentName(folder.renames, name));
    }
    Reply r;
    r.result = Json::array();
    for (const std::string &name : names)
        r.result.push_back(name);
    return r;
}

Reply References(Request &rq, const Json &params)
{
    NameAtPosition at;
    Reply r;
    r.result = Json::array();
    if (!FindName(rq, params, &at, true))
        return r;
    const Json *context = Member(params, "context");
    const Json *withDecl = context ? Member(*context, "includeDeclaration") : nullptr;
    bool haveUses;
    const std::set<Place> places = ReferencePlaces(rq, at, Uses(at, &haveUses), Definitions(at),
                                                   withDecl && withDecl->is_boolean() && withDecl->get<bool>());
    std::string list = "[";
    std::string uriPath, uri;
    for (const Place &p : places) {
        if (p.path != uriPath) {
            uriPath = p.path;
            uri = UriFromPath(uriPath);
        }
        if (list.size() > 1)
            list += ',';
        AppendLocation(&list, uri, p.line);
    }
    r.raw = list + "]";
    return r;
}

Reply Hover(Request &rq, const Json &params)
{
    NameAtPosition at;
    Reply r;
    r.result = nullptr;
    if (!FindName(rq, params, &at, true))
        return r;
    std::vector<Found> defs = Definitions(at);
    if (defs.empty())
        return r;
    // A name that a patch used before its definition: the assembler
    // recorded that first use as its place, and the tag points there.
    bool haveUses;
    const std::vector<Found> found = Uses(at, &haveUses);
    std::set<std::pair<std::string, Place>> recorded;
    for (const Found &f : found)
        recorded.insert({CurrentNameOf(f), PlaceOf(rq, f)});
    std::string md;
    for (size_t i = 0; i < defs.size() && i < kMaxHoverDefinitions; ++i) {
        const Found &f = defs[i];
        const std::string name = CurrentNameOf(f);
        md += std::string(i ? "  \n" : "") + "**" + KindText(f.def->kind) + "** " + CodeSpan(name) + " at " +
              CodeSpan(f.index->fileNames[f.def->file] + ":" + std::to_string(LineOf(rq, f) + 1));
        if (recorded.count({name, PlaceOf(rq, f)}))
            md += ", where the assembler recorded it first used, before its definition";
    }
    if (defs.size() > kMaxHoverDefinitions)
        md += "  \nand " + std::to_string(defs.size() - kMaxHoverDefinitions) + " more";
    const size_t uses = ReferencePlaces(rq, at, found, defs, false).size();
    if (haveUses || uses > 0)
        md += "  \n" + (uses == 0 ? std::string("no uses recorded") : uses == 1 ? std::string("1 use")
                                                                                : std::to_string(uses) + " uses");
    size_t omitted;
    const std::string source = SourceLines(rq, defs[0].index->files[defs[0].def->file], LineOf(rq, defs[0]), &omitted);
    if (omitted)
        md += "\n\nThe last " + std::to_string(kMaxHoverComments) + " comment lines, " + std::to_string(omitted) +
              " more above:";
    if (!source.empty())
        md += "\n\n```rgbds\n" + source + "\n```";
    r.result = {{"contents", {{"kind", "markdown"}, {"value", md}}}, {"range", RangeOf(rq, at)}};
    return r;
}

Reply DocumentHighlights(Request &rq, const Json &params)
{
    NameAtPosition at;
    Reply r;
    r.result = Json::array();
    if (!FindName(rq, params, &at, true))
        return r;
    const Document &doc = *at.source.doc;
    std::set<std::string> names;
    for (Folder *folder : at.folders)
        for (std::string &name : ReferenceNames(*folder, at))
            names.insert(std::move(name));
    std::set<uint32_t> definedHere;
    for (const Found &f : Definitions(at))
        if (f.index->files[f.def->file] == doc.path)
            definedHere.insert(LineOf(rq, f));
    const std::string first = at.folders.empty() ? "" : FirstScope(*at.folders[0], doc.path);
    // The places that Find References finds, in this document, where the
    // name is written: a write where it is defined, a read elsewhere.
    ForEachName(doc, MadeLabelsOf(doc, at.folders), first, [&](const NameSite &site) {
        if (!names.count(site.name))
            return;
        const std::string_view text = LineText(doc, site.line);
        r.result.push_back({{"range", LineRange(site.line, CharacterOf(text, site.start, rq.session.utf8Positions),
                                                CharacterOf(text, site.end, rq.session.utf8Positions))},
                            {"kind", definedHere.count(site.line) ? 3 : 2}});
    });
    return r;
}

Reply WorkspaceSymbols(Request &rq, const Json &params)
{
    const std::string query = LowerAscii(StringMember(params, "query"));
    Reply r;
    r.result = Json::array();
    for (Folder &folder : rq.ws.folders) {
        RefreshFolder(rq.ws, &folder, rq.log);
        const TagIndex &tags = folder.tags.index;
        for (uint32_t id : tags.sorted) {
            if (tags.lower[id].find(query) == std::string::npos)
                continue;
            for (uint32_t d : tags.defsOfName[id]) {
                if (r.result.size() >= kMaxWorkspaceSymbols)
                    return r;
                const Found f{&folder, &tags, &tags.defs[d]};
                r.result.push_back({{"name", tags.names[id]},
                                    {"kind", SymbolKindOf(f.def->kind)},
                                    {"location", LocationAt(tags.fileUris[f.def->file], LineOf(rq, f))}});
            }
        }
    }
    return r;
}

Reply DocumentSymbols(Request &rq, const Json &params)
{
    Reply r;
    r.result = Json::array();
    const Json *docParam = Member(params, "textDocument");
    Source source;
    LoadSource(rq, docParam ? StringMember(*docParam, "uri") : "", &source);
    if (!source.doc || source.doc->path.empty())
        return r;
    const Document &doc = *source.doc;
    struct Entry {
        std::string name;
        char kind;
        uint32_t line;
    };
    std::vector<Entry> entries;
    for (Folder *folder : FoldersFor(rq.ws, doc.path, rq.log)) {
        const TagIndex &tags = folder->tags.index;
        auto file = tags.fileIds.find(doc.path);
        if (file == tags.fileIds.end())
            continue;
        for (uint32_t d : tags.defsOfFile[file->second]) {
            const TagDef &def = tags.defs[d];
            entries.push_back({tags.names[def.name], def.kind, DefLine(tags, def, doc.text)});
        }
    }
    std::stable_sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) { return a.line < b.line; });
    auto symbolOf = [&](const std::string &name, const Entry &e) {
        const auto line = static_cast<uint32_t>(std::min<size_t>(e.line, doc.lineStarts.size() - 1));
        const std::string_view text = LineText(doc, line);
        const Json range = LineRange(line, 0, CharacterOf(text, text.size(), rq.session.utf8Positions));
        return Json{{"name", name}, {"kind", SymbolKindOf(e.kind)}, {"detail", KindText(e.kind)},
                    {"range", range}, {"selectionRange", range}, {"children", Json::array()}};
    };
    // Global labels, constants and variables at the top; Scope.local under
    // Scope when the file defines it.
    std::vector<size_t> topOf;  // index in the result, by entry
    std::unordered_map<std::string, size_t> globals;
    for (const Entry &e : entries) {
        if (e.name.find('.') != std::string::npos)
            continue;
        globals.emplace(e.name, r.result.size());
        r.result.push_back(symbolOf(e.name, e));
    }
    for (const Entry &e : entries) {
        size_t dot = e.name.find('.');
        if (dot == std::string::npos)
            continue;
        auto parent = globals.find(e.name.substr(0, dot));
        if (parent == globals.end()) {
            r.result.push_back(symbolOf(e.name, e));
            continue;
        }
        Json &p = r.result[parent->second];
        Json child = symbolOf(e.name.substr(dot), e);
        if (child["range"]["end"]["line"].get<uint32_t>() > p["range"]["end"]["line"].get<uint32_t>())
            p["range"]["end"] = child["range"]["end"];
        p["children"].push_back(std::move(child));
    }
    std::stable_sort(r.result.begin(), r.result.end(), [](const Json &a, const Json &b) {
        return a["range"]["start"]["line"].get<uint32_t>() < b["range"]["start"]["line"].get<uint32_t>();
    });
    return r;
}

Reply Completion(Request &rq, const Json &params)
{
    Reply r;
    r.result = {{"isIncomplete", false}, {"items", Json::array()}};
    TextPosition pos;
    Source source;
    std::string_view line;
    size_t column;
    if (!LineAtPosition(rq, params, &source, &pos, &line, &column))
        return r;
    const Document &doc = *source.doc;
    const std::vector<Folder *> folders = FoldersFor(rq.ws, doc.path, rq.log);
    size_t start = column;
    while (start > 0 && IsNameChar(line[start - 1]))
        --start;
    const std::string typed(line.substr(start, column - start));
    // After a dot that opens the name: the local labels of the scope.
    std::string prefix = typed, shownFrom;
    if (IsLocalReference(typed) || typed == ".") {
        std::string scope = ScopeOf(doc, pos.line, folders);
        if (scope.empty())
            return r;
        prefix = scope + typed;
        shownFrom = scope;
    }
    if (prefix.empty())
        return r;
    const Json edit = LineRange(pos.line, CharacterOf(line, start, rq.session.utf8Positions),
                                CharacterOf(line, column, rq.session.utf8Positions));
    Json &items = r.result["items"];
    std::unordered_set<std::string> seen;
    for (Folder *folder : folders) {
        const TagIndex &tags = folder->tags.index;
        auto first = std::lower_bound(tags.sorted.begin(), tags.sorted.end(), prefix,
                                      [&tags](uint32_t id, const std::string &p) { return tags.names[id] < p; });
        for (auto it = first; it != tags.sorted.end(); ++it) {
            const std::string &name = tags.names[*it];
            if (name.compare(0, prefix.size(), prefix) != 0)
                break;
            // A local part only, for the locals of the scope.
            if (!shownFrom.empty() && name.find('.', shownFrom.size() + 1) != std::string::npos)
                continue;
            const std::string label = name.substr(shownFrom.size());
            if (!seen.insert(label).second)
                continue;
            if (items.size() >= kMaxCompletions) {
                r.result["isIncomplete"] = true;
                return r;
            }
            const Found f{folder, &tags, &tags.defs[tags.defsOfName[*it][0]]};
            items.push_back({{"label", label},
                             {"kind", CompletionKindOf(f.def->kind)},
                             {"detail", std::string(KindText(f.def->kind)) + " at " + tags.fileNames[f.def->file] + ":" +
                                            std::to_string(LineOf(rq, f) + 1)},
                             {"textEdit", {{"range", edit}, {"newText", label}}}});
        }
    }
    return r;
}
