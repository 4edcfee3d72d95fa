/*
 * Answers an editor's questions about names (definitions, references, hovers, highlights, symbols,
 * completions) from the tag and use indexes of the workspace folders. Most position requests let
 * FindName resolve the position first, then collect Found entries with Definitions or Uses and
 * turn them into places of the current text; Completion reads the typed prefix from the line
 * itself. The functions that list names refresh each folder before they touch its index, and pass
 * tag names through CurrentName so that answers follow renames. All state is reached through the
 * Request, and an unresolved name gives an empty answer.
 */
#include "lsp/features/requests.h"

#include <algorithm>
#include <optional>
#include <cstdio>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "common/ascii.h"
#include "lsp/workspace/documents.h"
#include "lsp/features/addressing.h"
#include "lsp/features/lookup.h"
#include "lsp/text/names.h"
#include "lsp/workspace/tagnames.h"
#include "lsp/workspace/renames.h"
#include "lsp/workspace/sources.h"
#include "lsp/workspace/uri.h"

namespace {

// Markdown that shows text as code, whatever backticks it holds.
std::string CodeSpan(const std::string &text)
{
    // A Markdown code span closes at a backtick run as long as the one that opened it, so the
    // fence is one longer than the longest run inside: a text holding two backticks in a row gets
    // a fence of three. The padding spaces keep a backtick at either end of the text from joining
    // the fence.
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
    const Document &doc = FileDocument(rq, path);
    // A line past the end of the text has no source to show, and must not reach LineText.
    if (line >= doc.lineStarts.size())
        return "";
    // Leading blanks and tabs are skipped, so indented comments count; an empty line does not, and
    // so ends the block.
    auto isComment = [&](size_t l) {
        std::string_view t = LineText(doc, l);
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
        out += std::string(LineText(doc, l)) + (l < last ? "\n" : "");
    return out;
}

}  // namespace

// Letters not listed fall back to the general word, so callers can append the result without
// checking it.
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

std::vector<Place> Definition(Request &rq, const TextPosition &pos)
{
    NameAtPosition at;
    std::vector<Place> places;
    // Places keep the order that Definitions gives, and none are merged here.
    if (FindName(rq, pos, &at, false))
        for (const Found &f : Definitions(at))
            places.push_back(PlaceOf(rq, f));
    return places;
}

std::optional<TagNamesResult> TagNames(Request &rq, const TextPosition &pos)
{
    NameAtPosition at;
    if (!FindName(rq, pos, &at, false))
        return std::nullopt;
    // A name with a scope is joined to it: .loop under Main is read as Main.loop, while the first
    // field keeps .loop as written.
    TagNamesResult r{at.name, at.scope.empty() ? at.name : at.scope + at.name, {}};
    for (const Found &f : Definitions(at)) {
        // Taken straight from the index and not through CurrentName, because the client looks
        // these names up in the tags file itself.
        const std::string &name = f.index->names[f.def->name];
        if (std::find(r.tags.begin(), r.tags.end(), name) == r.tags.end())
            r.tags.push_back(name);
    }
    return r;
}

std::vector<std::string> AllTagNames(Request &rq)
{
    // The set merges names that several folders share, or that become equal once renames are
    // applied, and its iteration order is the sorted order of the answer.
    std::set<std::string> names;
    for (Folder &folder : rq.ws.folders) {
        RefreshFolder(rq.ws, &folder, rq.log);
        for (const std::string &name : folder.tags.index.names)
            names.insert(CurrentName(folder.renames, name));
    }
    return {names.begin(), names.end()};
}

std::vector<Place> References(Request &rq, const TextPosition &pos, bool withDeclarations)
{
    NameAtPosition at;
    if (!FindName(rq, pos, &at, true))
        return {};
    // Uses needs somewhere to report this, but the answer is built the same way whatever it says.
    bool haveUses;
    const std::set<Place> places = ReferencePlaces(rq, at, Uses(at, &haveUses), Definitions(at), withDeclarations);
    return {places.begin(), places.end()};
}

std::optional<HoverResult> Hover(Request &rq, const TextPosition &pos)
{
    NameAtPosition at;
    if (!FindName(rq, pos, &at, true))
        return std::nullopt;
    std::vector<Found> defs = Definitions(at);
    if (defs.empty())
        return std::nullopt;
    // A name that a patch used before its definition: the assembler
    // recorded that first use as its place, and the tag points there.
    bool haveUses;
    const std::vector<Found> found = Uses(at, &haveUses);
    // Keyed by name and place together, so that a definition is marked as first used there only if
    // the use was recorded under its own name. Repeated records collapse into one.
    std::set<std::pair<std::string, Place>> recorded;
    for (const Found &f : found)
        recorded.insert({CurrentNameOf(f), PlaceOf(rq, f)});
    std::string md;
    // Two spaces before a newline make a hard line break in Markdown, which keeps each definition
    // on its own line. Place lines count from 0, hence the 1 added for display.
    for (size_t i = 0; i < defs.size() && i < kMaxHoverDefinitions; ++i) {
        const Found &f = defs[i];
        const std::string name = CurrentNameOf(f);
        Place place = PlaceOf(rq, f);
        md += std::string(i ? "  \n" : "") + "**" + KindText(f.def->kind) + "** " + CodeSpan(name) + " at " +
              CodeSpan(f.index->fileNames[f.def->file] + ":" + std::to_string(place.line + 1));
        // The move leaves place unspecified, so its line has to be read before this point.
        if (recorded.count({name, std::move(place)}))
            md += ", where the assembler recorded it first used, before its definition";
        if (const std::string address = AddressText(rq, f); !address.empty())
            md += "  \n" + address;
    }
    // With 8 definitions, 5 are listed and this adds "and 3 more".
    if (defs.size() > kMaxHoverDefinitions)
        md += "  \nand " + std::to_string(defs.size() - kMaxHoverDefinitions) + " more";
    // The recorded uses only: a hover comes with every move of the mouse,
    // and searching every source for the written places is Find
    // References' work. Recorded at a definition's own line, a use is that
    // definition's.
    std::set<Place> definedAt;
    // Built from all the definitions, not only those listed above, so that a use on the line of an
    // unlisted one is left out of the count too.
    for (const Found &f : defs)
        definedAt.insert(PlaceOf(rq, f));
    // Keyed by place alone: two names recorded at one place count as one use.
    std::set<Place> usedAt;
    for (const auto &[name, place] : recorded)
        if (!definedAt.count(place))
            usedAt.insert(place);
    const size_t uses = usedAt.size();
    // Without use data the line is left out, since "no uses recorded" would claim something that
    // was not looked up.
    if (haveUses)
        md += "  \n" + (uses == 0   ? std::string("no uses recorded")
                       : uses == 1 ? std::string("1 use recorded")
                                   : std::to_string(uses) + " uses recorded");
    size_t omitted;
    // Only the first definition's source is shown. SourceLines sets omitted before any return, so
    // reading it afterwards is sound even when the source is empty.
    const std::string source = SourceLines(rq, defs[0].index->files[defs[0].def->file], LineOf(rq, defs[0]), &omitted);
    if (omitted)
        md += "\n\nThe last " + std::to_string(kMaxHoverComments) + " comment lines, " + std::to_string(omitted) +
              " more above:";
    if (!source.empty())
        md += "\n\n```rgbds\n" + source + "\n```";
    return HoverResult{md, SpanOf(rq, at)};
}

std::vector<Highlight> DocumentHighlights(Request &rq, const TextPosition &pos)
{
    NameAtPosition at;
    std::vector<Highlight> found;
    if (!FindName(rq, pos, &at, true))
        return found;
    const Document &doc = *at.source.doc;
    // Gathered over every folder of the position, since each may know the name under different
    // spellings.
    std::set<std::string> names;
    for (Folder *folder : at.folders)
        for (std::string &name : ReferenceNames(*folder, at))
            names.insert(std::move(name));
    // Only definitions in this document matter here; a site is later classed as a write by its
    // line, not by its column.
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
        found.push_back({SpanIn(rq, doc, site.line, site.start, site.end), definedHere.count(site.line) > 0});
    });
    return found;
}

// Brings the folder's tags up to date, with the renames that the text now
// shows: names are offered as the text names them.
void RefreshNames(Request &rq, Folder *folder)
{
    // The refresh comes first so that the renames are checked beside the current index. The
    // callback reads lines through FileDocument, which lets the check see the request's own view
    // of each file.
    RefreshFolder(rq.ws, folder, rq.log);
    ConfirmRenames(&folder->renames,
                   [&rq](const std::string &path, uint32_t l) { return LineText(FileDocument(rq, path), l); });
}

std::vector<WorkspaceSymbol> WorkspaceSymbols(Request &rq, const std::string &asked)
{
    const std::string query = LowerAscii(asked);
    // An address answers first with its label.
    std::vector<WorkspaceSymbol> found = AddressSymbols(rq, asked);
    for (Folder &folder : rq.ws.folders) {
        RefreshNames(rq, &folder);
        const TagIndex &tags = folder.tags.index;
        const bool renamed = !folder.renames.notes.empty();
        // Declared outside the loop because name may point at it until the iteration ends.
        std::string current;
        for (uint32_t id : tags.sorted) {
            // A renamed name is matched as the text now names it.
            const std::string *name = &tags.names[id];
            if (renamed && (current = CurrentName(folder.renames, *name)) != *name)
                name = &current;
            // Unrenamed names use the lowercase form stored in the index; only a renamed one is
            // lowered here. An empty query is found in every name, so it lists symbols up to the
            // limit.
            const bool holds = name == &tags.names[id] ? tags.lower[id].find(query) != std::string::npos
                                                       : LowerAscii(*name).find(query) != std::string::npos;
            if (!holds)
                continue;
            for (uint32_t d : tags.defsOfName[id]) {
                if (found.size() >= kMaxWorkspaceSymbols)
                    return found;
                const Found f{&folder, &tags, &tags.defs[d]};
                found.push_back({*name, f.def->kind, PlaceOf(rq, f)});
            }
        }
    }
    return found;
}

std::vector<DocumentSymbol> DocumentSymbols(Request &rq, const std::string &uri)
{
    std::vector<DocumentSymbol> symbols;
    Source source;
    LoadSource(rq, uri, &source);
    if (!source.doc || source.doc->path.empty())
        return symbols;
    const Document &doc = *source.doc;
    struct Entry {
        std::string name;
        char kind;
        uint32_t line;
    };
    std::vector<Entry> entries;
    for (Folder *folder : FoldersFor(rq.ws, doc.path, rq.log)) {
        RefreshNames(rq, folder);
        const TagIndex &tags = folder->tags.index;
        auto file = tags.fileIds.find(doc.path);
        if (file == tags.fileIds.end())
            continue;
        for (uint32_t d : tags.defsOfFile[file->second]) {
            const TagDef &def = tags.defs[d];
            entries.push_back({CurrentName(folder->renames, tags.names[def.name]), def.kind, DefLine(tags, def, doc)});
        }
    }
    // Stable, so that entries on one line keep the order in which they were collected.
    std::stable_sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) { return a.line < b.line; });
    auto symbolOf = [&](const std::string &name, const Entry &e) {
        const auto line = static_cast<uint32_t>(std::min<size_t>(e.line, doc.lineStarts.size() - 1));
        const std::string_view text = LineText(doc, line);
        const uint32_t end = CharacterOf(text, text.size(), rq.session.utf8Positions);
        return DocumentSymbol{name, e.kind, {line, 0, end}, line, end, {}};
    };
    // Global labels, constants and variables at the top; Scope.local under
    // Scope when the file defines it.
    std::vector<size_t> topOf;  // index in the result, by entry
    std::unordered_map<std::string, size_t> globals;
    // All globals are placed before any local is looked at, so a local finds its parent even if it
    // stands above it. The map holds indexes rather than pointers because symbols may reallocate
    // as it grows, and emplace keeps the first of several equal names.
    for (const Entry &e : entries) {
        if (e.name.find('.') != std::string::npos)
            continue;
        globals.emplace(e.name, symbols.size());
        symbols.push_back(symbolOf(e.name, e));
    }
    for (const Entry &e : entries) {
        size_t dot = e.name.find('.');
        if (dot == std::string::npos)
            continue;
        // Main.loop looks for Main and becomes its child .loop. When this file does not define
        // Main, the entry stays at the top level under its full name.
        auto parent = globals.find(e.name.substr(0, dot));
        if (parent == globals.end()) {
            symbols.push_back(symbolOf(e.name, e));
            continue;
        }
        DocumentSymbol &p = symbols[parent->second];
        DocumentSymbol child = symbolOf(e.name.substr(dot), e);
        if (child.endLine > p.endLine) {
            p.endLine = child.endLine;
            p.endCharacter = child.endCharacter;
        }
        p.children.push_back(std::move(child));
    }
    // Locals without a parent were appended after the globals, so the order by line is restored
    // here. This has to come last, as it invalidates the indexes in globals.
    std::stable_sort(symbols.begin(), symbols.end(),
                     [](const DocumentSymbol &a, const DocumentSymbol &b) { return a.span.line < b.span.line; });
    return symbols;
}

Completions Completion(Request &rq, const TextPosition &pos)
{
    Completions r;
    Source source;
    std::string_view line;
    size_t column;
    if (!LineAtPosition(rq, pos, &source, &line, &column))
        return r;
    const Document &doc = *source.doc;
    const std::vector<Folder *> folders = FoldersFor(rq.ws, doc.path, rq.log);
    // Walks back from the cursor to the start of the name; whatever follows the cursor is neither
    // matched nor replaced.
    size_t start = column;
    while (start > 0 && IsNameChar(line[start - 1]))
        --start;
    const std::string typed(line.substr(start, column - start));
    // After a dot that opens the name: the local labels of the scope.
    std::string prefix = typed, shownFrom;
    // In scope Main, typing .lo searches for Main.lo, and shownFrom then cuts Main off again so
    // that the item reads .loop. A bare dot lists all locals of the scope.
    if (IsLocalReference(typed) || typed == ".") {
        std::string scope = ScopeOf(doc, pos.line, folders);
        if (scope.empty())
            return r;
        prefix = scope + typed;
        shownFrom = scope;
    }
    if (prefix.empty())
        return r;
    const LineSpan edit{pos.line, CharacterOf(line, start, rq.session.utf8Positions),
                        CharacterOf(line, column, rq.session.utf8Positions)};
    std::vector<CompletionItem> &items = r.items;
    std::unordered_set<std::string> seen;
    for (Folder *folder : folders) {
        RefreshNames(rq, folder);
        const TagIndex &tags = folder->tags.index;
        const Renames &renames = folder->renames;
        // The names that begin with the prefix in the tags, and those the
        // text now gives them since a rename: each as the text names it.
        // False once the list is full.
        std::string current;
        auto offer = [&](uint32_t id) {
            const std::string *shown = &tags.names[id];
            if (!renames.notes.empty() && (current = CurrentName(renames, *shown)) != *shown)
                shown = &current;
            const std::string &name = *shown;
            if (name.compare(0, prefix.size(), prefix) != 0)
                return true;
            // A local part only, for the locals of the scope.
            if (!shownFrom.empty() && name.find('.', shownFrom.size() + 1) != std::string::npos)
                return true;
            std::string label = name.substr(shownFrom.size());
            // Shared by all folders and by both passes below, so the first entry found for a label
            // wins. It runs before the limit test, so a repeat never marks the list incomplete.
            if (!seen.insert(label).second)
                return true;
            if (items.size() >= kMaxCompletions) {
                r.incomplete = true;
                return false;
            }
            // The item's detail describes only the first definition, which relies on every offered
            // name having at least one.
            const Found f{folder, &tags, &tags.defs[tags.defsOfName[id][0]]};
            items.push_back({std::move(label), f.def->kind,
                             std::string(KindText(f.def->kind)) + " at " + tags.fileNames[f.def->file] + ":" +
                                 std::to_string(LineOf(rq, f) + 1),
                             edit});
            return true;
        };
        auto startingWith = [&](const std::string &start) {
            for (uint32_t id : NamesStartingWith(tags, start))
                if (!offer(id))
                    return false;
            return true;
        };
        if (!startingWith(prefix))
            return r;
        // A renamed name and the local labels under it.
        for (const auto &[tagged, note] : renames.notes)
            if (!startingWith(tagged))
                return r;
    }
    return r;
}
