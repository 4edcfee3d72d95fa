#include "lsp/features/calls.h"

#include <algorithm>
#include <map>
#include <set>
#include <unordered_map>
#include <utility>

#include "lsp/text/names.h"
#include "lsp/text/textrefs.h"
#include "lsp/workspace/folders.h"
#include "lsp/workspace/renames.h"
#include "lsp/workspace/sources.h"
#include "lsp/workspace/uri.h"

namespace {

// Whether a comes before b: by line, then column.
bool Earlier(const LineSpan &a, const LineSpan &b)
{
    return a.line != b.line ? a.line < b.line : a.start < b.start;
}

// A place with no name written on it (a use that a macro made): its
// code, from its first character that is not blank.
LineSpan CodeSpan(const Request &rq, const Document &doc, uint32_t line)
{
    std::string code = CodeOf(LineText(doc, line));
    while (!code.empty() && (code.back() == ' ' || code.back() == '\t'))
        code.pop_back();
    size_t start = code.find_first_not_of(" \t");
    if (start == std::string::npos)
        start = code.size();
    return SpanIn(rq, doc, line, start, code.size());
}

// The item of a label defined on line of doc, its name found on the line
// (else its first word).
CallItem ItemIn(const Request &rq, const Document &doc, const std::string &name, char kind, const std::string &path,
                uint32_t line)
{
    CallItem item;
    item.name = name;
    item.kind = kind;
    item.path = path;
    if (line >= doc.lineStarts.size())
        line = doc.lineStarts.empty() ? 0 : static_cast<uint32_t>(doc.lineStarts.size() - 1);
    const std::string_view text = LineText(doc, line);
    const std::string code = CodeOf(text);
    size_t start = 0, end = 0;
    for (size_t from = 0, s, e; NextName(code, from, &s, &e); from = e) {
        const bool named = code.compare(s, e - s, name) == 0;
        if (start == end || named) {
            start = s;
            end = e;
        }
        if (named)
            break;
    }
    item.line = SpanIn(rq, doc, line, 0, text.size());
    item.selection = SpanIn(rq, doc, line, start, end);
    item.at = {UriFromPath(path), line, item.selection.start};
    return item;
}

CallItem ItemAt(Request &rq, const std::string &name, char kind, const std::string &path, uint32_t line)
{
    return ItemIn(rq, FileDocument(rq, path), name, kind, path, line);
}

// The spans of names on a line's code, as written whole.
std::vector<std::pair<size_t, size_t>> SpansOn(std::string_view text, const std::set<std::string> &names)
{
    const std::string code = CodeOf(text);
    std::vector<std::pair<size_t, size_t>> spans;
    for (size_t from = 0, s, e; NextName(code, from, &s, &e); from = e)
        if (names.count(code.substr(s, e - s)))
            spans.push_back({s, e});
    return spans;
}

// The first definition of a name (as the text names it) that is a global
// label in ROM, in the folders' tags.
bool RomLabel(Request &rq, const std::vector<Folder *> &folders, const std::string &name, Place *place)
{
    if (ScopeDot(name) != std::string::npos || IsLocalReference(name))
        return false;
    for (Folder *folder : folders) {
        const TagIndex &tags = folder->tags.index;
        if (const auto *defs = DefsOfName(tags, TaggedName(folder->renames, name)))
            for (uint32_t d : *defs)
                if (tags.defs[d].kind == 'f') {
                    *place = PlaceOf(rq, {folder, &tags, &tags.defs[d]});
                    return true;
                }
    }
    return false;
}

// The definitions of the name at that are global labels in ROM.
std::vector<Found> RomLabelDefs(const NameAtPosition &at)
{
    std::vector<Found> found;
    for (const Found &f : Definitions(at))
        if (f.def->kind == 'f' && ScopeDot(f.index->names[f.def->name]) == std::string::npos)
            found.push_back(f);
    return found;
}

// The global label in ROM at pos (an item's name on its line), with the
// uses files read: false when there is none.
bool RomLabelAt(Request &rq, const TextPosition &pos, NameAtPosition *at, std::vector<Found> *defs)
{
    if (!FindName(rq, pos, at, true) || at->folders.empty())
        return false;
    *defs = RomLabelDefs(*at);
    return !defs->empty();
}

}  // namespace

std::vector<CallItem> PrepareCallHierarchy(Request &rq, const TextPosition &pos)
{
    NameAtPosition at;
    std::vector<CallItem> items;
    if (!FindName(rq, pos, &at, false))
        return items;
    for (const Found &f : RomLabelDefs(at)) {
        const Place place = PlaceOf(rq, f);
        items.push_back(ItemAt(rq, CurrentNameOf(f), f.def->kind, place.path, place.line));
    }
    return items;
}

std::vector<CallGroup> IncomingCalls(Request &rq, const TextPosition &pos)
{
    NameAtPosition at;
    std::vector<Found> defs;
    std::vector<CallGroup> groups;
    if (!RomLabelAt(rq, pos, &at, &defs))
        return groups;
    bool haveUses;
    const std::set<Place> places = ReferencePlaces(rq, at, Uses(at, &haveUses), defs, false);
    // A global label is written whole as itself.
    std::set<std::string> names;
    for (Folder *folder : at.folders)
        for (std::string &name : ReferenceNames(*folder, at))
            names.insert(std::move(name));
    // Each caller once: by its name, and the file its ranges are in.
    std::map<std::pair<std::string, std::string>, size_t> groupOf;
    for (auto p = places.begin(); p != places.end();) {
        const std::string &path = p->path;
        // The folder's source as Find References read it, else the file.
        Folder *folder = at.folders[0];
        SourceFile *source = nullptr;
        for (Folder *f : at.folders)
            if (!source && (source = FindSource(*f, path)))
                folder = f;
        const Document &doc = source ? source->doc : FileDocument(rq, path);
        const std::vector<LabelLine> own =
            source ? std::vector<LabelLine>{} : GlobalLabelLines(doc, MadeLabelsOf(doc, at.folders));
        const std::vector<LabelLine> &labels = source ? SourceLabelLines(*folder, *source) : own;
        const std::string first = FirstScope(*folder, path);
        for (; p != places.end() && p->path == path; ++p) {
            auto above = std::upper_bound(labels.begin(), labels.end(), p->line,
                                          [](uint32_t line, const LabelLine &l) { return line < l.line; });
            std::string caller = above != labels.begin() ? (above - 1)->name : first;
            auto [g, added] = groupOf.try_emplace({caller, path}, groups.size());
            if (added) {
                CallItem item;
                Place def;
                if (above != labels.begin()) {
                    item = ItemIn(rq, doc, caller, 'f', path, (above - 1)->line);
                } else if (!caller.empty() && RomLabel(rq, at.folders, caller, &def)) {
                    // The label's body goes on at the top of this file.
                    item = ItemIn(rq, doc, caller, 'f', path, 0);
                    item.selection = {0, 0, 0};
                    item.at = ItemAt(rq, caller, 'f', def.path, def.line).at;
                } else {
                    item.name = PathInFolder(folder->path, path);
                    item.kind = 0;
                    item.path = path;
                    item.label = false;
                    item.line = item.selection = {0, 0, 0};
                }
                groups.push_back({std::move(item), {}});
            }
            std::vector<LineSpan> &ranges = groups[g->second].ranges;
            const auto spans = SpansOn(LineText(doc, p->line), names);
            for (const auto &[start, end] : spans)
                ranges.push_back(SpanIn(rq, doc, p->line, start, end));
            if (spans.empty())
                ranges.push_back(CodeSpan(rq, doc, p->line));
        }
    }
    return groups;
}

std::vector<CallGroup> OutgoingCalls(Request &rq, const TextPosition &pos)
{
    NameAtPosition at;
    std::vector<Found> defs;
    std::vector<CallGroup> groups;
    if (!RomLabelAt(rq, pos, &at, &defs))
        return groups;
    // The definition asked about: the one at pos, else the first.
    Place place = PlaceOf(rq, defs[0]);
    std::string self = CurrentNameOf(defs[0]);
    for (const Found &f : defs)
        if (Place p = PlaceOf(rq, f); p.path == at.source.doc->path && p.line == pos.line) {
            place = p;
            self = CurrentNameOf(f);
        }
    const Document &doc = FileDocument(rq, place.path);
    const LabelLines made = MadeLabelsOf(doc, at.folders);
    const std::string first = FirstScope(*at.folders[0], place.path);
    const std::vector<LabelLine> labels = GlobalLabelLines(doc, made);
    auto next = std::upper_bound(labels.begin(), labels.end(), place.line,
                                 [](uint32_t line, const LabelLine &l) { return line < l.line; });
    const uint32_t end = next != labels.end() ? next->line : static_cast<uint32_t>(doc.lineStarts.size());
    // Every name in the body, in order, with its spans; and the lines of
    // the uses recorded there.
    std::vector<std::string> order;
    std::map<std::string, std::vector<LineSpan>> spans;
    std::set<std::pair<uint32_t, std::string>> written;
    ForEachName(doc, made, first, [&](const NameSite &s) {
        if (s.line < place.line || s.line >= end)
            return;
        auto [it, added] = spans.try_emplace(s.name);
        if (added)
            order.push_back(s.name);
        it->second.push_back(SpanIn(rq, doc, s.line, s.start, s.end));
        written.insert({s.line, s.name});
    });
    for (Folder *folder : at.folders) {
        const TagIndex &uses = folder->uses.index;
        auto file = folder->uses.present ? uses.fileIds.find(place.path) : uses.fileIds.end();
        if (file == uses.fileIds.end())
            continue;
        for (uint32_t d : uses.defsOfFile[file->second]) {
            const TagDef &use = uses.defs[d];
            const std::string name = CurrentName(folder->renames, uses.names[use.name]);
            if (use.line < 0 || static_cast<uint32_t>(use.line) < place.line ||
                static_cast<uint32_t>(use.line) >= end || written.count({static_cast<uint32_t>(use.line), name}))
                continue;
            auto [it, added] = spans.try_emplace(name);
            if (added)
                order.push_back(name);
            it->second.push_back(CodeSpan(rq, doc, static_cast<uint32_t>(use.line)));
            written.insert({static_cast<uint32_t>(use.line), name});
        }
    }
    for (const std::string &name : order) {
        Place callee;
        if (name == self || !RomLabel(rq, at.folders, name, &callee))
            continue;
        std::vector<LineSpan> &ranges = spans[name];
        std::sort(ranges.begin(), ranges.end(), Earlier);
        groups.push_back({ItemAt(rq, name, 'f', callee.path, callee.line), std::move(ranges)});
    }
    // In the order of their first place in the body.
    std::stable_sort(groups.begin(), groups.end(),
                     [](const CallGroup &a, const CallGroup &b) { return Earlier(a.ranges[0], b.ranges[0]); });
    return groups;
}
