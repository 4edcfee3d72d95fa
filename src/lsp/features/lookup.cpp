/*
 * Turns a position in a request into a name, and that name into places in the source. FindName
 * fills a NameAtPosition, which Definitions, Uses and ReferenceNames resolve in the tags of each
 * of its folders; PlaceOf then gives a tag's file and line. The text and the tags may spell a name
 * differently, so names pass through the folder's renames in both directions. The request keeps
 * the files it loaded and the answers of TextMoved, so that later steps reuse them.
 */
#include "lsp/features/lookup.h"

#include "common/ascii.h"

#include "lsp/text/names.h"
#include "lsp/workspace/documents.h"
#include "lsp/workspace/tagnames.h"
#include "lsp/workspace/renames.h"
#include "lsp/workspace/sources.h"
#include "lsp/workspace/uri.h"
#include "platform/platform.h"

// The client's open text wins over the disk. Otherwise doc points at loaded inside *s itself, so a
// Source must not be copied or moved while its doc is in use. When the read fails, doc stays null,
// which callers have to check.
void LoadSource(Request &rq, const std::string &uri, Source *s)
{
    s->doc = FindDocument(rq.ws, uri);
    if (s->doc)
        return;
    const std::string path = PathFromUri(uri);
    if (!ReadSourceFile(rq.ws, path, &s->loaded.text, rq.log))
        return;
    s->loaded.path = NormalPath(path);
    s->loaded.lineStarts = LineStarts(s->loaded.text);
    s->doc = &s->loaded;
}

namespace {

// The name and scope at, as folder's tags hold them.
struct TaggedAt {
    std::string name, scope;
};

// A local name is joined to its scope before the lookup, because a rename may concern either part,
// and split again at the first dot. If the tags still call Main by its old name Start, ".loop" in
// Main becomes "Start.loop", then ".loop" and "Start".
TaggedAt Tagged(const Folder &folder, const NameAtPosition &at)
{
    const Renames &r = folder.renames;
    if (IsLocalReference(at.name) && !at.scope.empty()) {
        const std::string full = TaggedName(r, at.scope + at.name);
        const size_t dot = full.find('.');
        return {full.substr(dot), full.substr(0, dot)};
    }
    return {TaggedName(r, at.name), at.scope};
}

std::vector<std::string> ResolveTagged(const Folder &folder, const TagIndex *uses, const NameAtPosition &at)
{
    const TaggedAt t = Tagged(folder, at);
    return ResolveName(folder.tags.index, uses, t.name, t.scope);
}

}  // namespace

// Unlike LoadSource this gives a document even when the read fails, so callers need no null check
// but must check their line numbers. The entry is filled once, inside rq.files, since its doc may
// point at its own loaded text.
const Document &FileDocument(Request &rq, const std::string &path)
{
    auto [at, added] = rq.files.try_emplace(path);
    Source &s = at->second;
    if (added) {
        s.doc = FindDocumentAt(rq.ws, path);
        if (!s.doc) {
            ReadSourceFile(rq.ws, path, &s.loaded.text, rq.log);
            s.loaded.path = path;
            s.loaded.lineStarts = LineStarts(s.loaded.text);
            s.doc = &s.loaded;
        }
    }
    return *s.doc;
}

// The line and byte column of a request's position, its document loaded
// into *source; false when its line lies outside it (a character past
// the line's end stands for the end).
bool LineAtPosition(Request &rq, const TextPosition &pos, Source *source, std::string_view *line, size_t *column)
{
    // The line handed back is a view into source's text and lasts no longer than that.
    LoadSource(rq, pos.uri, source);
    if (!source->doc || pos.line >= source->doc->lineStarts.size())
        return false;
    *line = LineText(*source->doc, pos.line);
    *column = ByteColumn(*line, pos.character, rq.session.utf8Positions);
    return true;
}

// Reads from the top of the file down to line, since the reader carries its state from one line to
// the next and a scope can't be told from one line alone.
std::string ScopeOf(const Document &doc, size_t line, const std::vector<Folder *> &folders)
{
    const LabelLines made = MadeLabelsOf(doc, folders);
    ScopeReader reader;
    std::string code, scope;
    for (size_t l = 0; l <= line && l < doc.lineStarts.size(); ++l)
        scope = ReadScopeLine(&reader, LineText(doc, l), l, made, &code);
    // Above a file's first global label, its local labels are those of
    // the label that INCLUDEs it.
    if (!reader.scoped && !reader.inBody && !folders.empty())
        return FirstScope(*folders[0], doc.path);
    return scope;
}

bool FindName(Request &rq, const TextPosition &pos, NameAtPosition *at, bool withUses)
{
    std::string_view line;
    size_t column;
    if (!LineAtPosition(rq, pos, &at->source, &line, &column) ||
        !NameAt(line, column, &at->start, &at->end))
        return false;
    const Document *doc = at->source.doc;
    at->name = std::string(line.substr(at->start, at->end - at->start));
    at->line = pos.line;
    at->folders = FoldersFor(rq.ws, doc->path, rq.log, withUses);
    // Renames are checked against the current text, open documents included, before anything
    // translates a name with them.
    for (Folder *folder : at->folders)
        ConfirmRenames(&folder->renames,
                       [&rq](const std::string &path, uint32_t l) { return LineText(FileDocument(rq, path), l); });
    // Only a local name needs a scope. This comes after the folders are known, because ScopeOf
    // takes the labels made by macros from them.
    if (IsLocalReference(at->name))
        at->scope = ScopeOf(*doc, pos.line, at->folders);
    return true;
}

// Takes byte offsets and gives the client's units. In "é X" the X is at byte 3, which is character
// 2 in UTF-16 and 3 in UTF-8.
LineSpan SpanIn(const Request &rq, const Document &doc, uint32_t line, size_t start, size_t end)
{
    const std::string_view text = LineText(doc, line);
    const bool utf8 = rq.session.utf8Positions;
    return {line, CharacterOf(text, start, utf8), CharacterOf(text, end, utf8)};
}

LineSpan SpanOf(const Request &rq, const NameAtPosition &at)
{
    return SpanIn(rq, *at.source.doc, at.line, at.start, at.end);
}

// Tells whether the line numbers in the tags may no longer fit the file: its open text differs
// from the disk, or the disk file is newer than the tags. The answer is kept for the request, as
// finding it can mean reading and comparing the whole file.
bool TextMoved(Request &rq, const Folder &folder, const std::string &path)
{
    auto [at, added] = rq.moved.try_emplace(path, false);
    if (!added)
        return at->second;
    int64_t mtime, size;
    const bool onDisk = rq.ws.disk.Stamp(path, &mtime, &size);
    if (const Document *open = FindDocumentAt(rq.ws, path)) {
        // Line by line: a client may send other line ends, or none last.
        std::string disk;
        bool same = onDisk && rq.ws.disk.Read(path, &disk);
        const std::vector<size_t> starts = LineStarts(disk);
        // A last line end adds no line here: "a\n" has two starts but counts as one line, the same
        // as "a".
        auto lines = [](const std::vector<size_t> &s, std::string_view text) {
            return s.size() - (!text.empty() && (text.back() == '\n' || text.back() == '\r') ? 1 : 0);
        };
        same = same && lines(starts, disk) == lines(open->lineStarts, open->text);
        for (size_t l = 0; same && l < starts.size(); ++l)
            same = TextLine(disk, starts, l) == LineText(*open, l);
        at->second = !same;
    }
    // mtime is set only when the stamp succeeded, so onDisk has to be tested first.
    if (onDisk && folder.tags.present && mtime > folder.tags.mtime)
        at->second = true;
    return at->second;
}

namespace {

// Whether a line's code defines name: as its label (Name:, .x, Scope.x),
// or the name after DEF, REDEF or MACRO, or before EQU, EQUS, SET, = and the
// like (its first word).
bool Defines(std::string_view text, const std::string &name)
{
    const std::string code = CodeOf(text);
    const size_t dot = ScopeDot(name);
    const std::string local = dot == std::string::npos ? "" : name.substr(dot);
    // For Main.loop both "Main.loop" and a bare ".loop" match, under whatever label the latter
    // stands; LineOf settles this by taking the nearest match.
    auto is = [&](std::string_view word) { return word == name || (!local.empty() && word == local); };
    size_t s1, e1, s2, e2;
    if (!NextName(code, 0, &s1, &e1))
        return false;
    const std::string_view first = std::string_view(code).substr(s1, e1 - s1);
    if (is(first))
        return true;
    // Keywords count in either case: in "def WIDTH equ 20" the first word is no match, so the
    // second, WIDTH, is compared.
    const std::string keyword = UpperAscii(std::string(first));
    return (keyword == "DEF" || keyword == "REDEF" || keyword == "MACRO") && NextName(code, e1, &s2, &e2) &&
           is(std::string_view(code).substr(s2, e2 - s2));
}

}  // namespace

uint32_t LineOf(Request &rq, const Found &f)
{
    const std::string &path = f.index->files[f.def->file];
    if (f.def->line < 0)  // a search pattern: looked for in the file's text
        return DefLine(*f.index, *f.def, FileDocument(rq, path));
    const auto line = static_cast<uint32_t>(f.def->line);
    // Only definitions are looked for again. A recorded use keeps its line, and ReferencePlaces
    // leaves out uses in files whose text moved.
    if (f.index != &f.folder->tags.index || !TextMoved(rq, *f.folder, path))
        return line;
    // The text moved: the definition nearest its tag's line.
    const Document &doc = FileDocument(rq, path);
    // The text is searched for the name as it is spelled now, which after a rename is not the
    // tag's.
    const std::string name = CurrentNameOf(f);
    // The search may try lines past the end, hence the bound check before LineText; with no match
    // the recorded line stands.
    return NearestLine(line, [&](uint32_t l) {
               return l < doc.lineStarts.size() && Defines(LineText(doc, l), name);
           }).value_or(line);
}

std::string CurrentNameOf(const Found &f)
{
    return CurrentName(f.folder->renames, f.index->names[f.def->name]);
}

// Results follow the order of at.folders, so a caller that takes the first gets the first
// folder's. They point into the folders' indexes and are valid only until those are loaded again.
std::vector<Found> Definitions(const NameAtPosition &at)
{
    std::vector<Found> found;
    for (Folder *folder : at.folders) {
        const TagIndex &tags = folder->tags.index;
        for (const std::string &name : ResolveTagged(*folder, nullptr, at))
            if (const auto *defs = DefsOfName(tags, name))
                for (uint32_t d : *defs)
                    found.push_back({folder, &tags, &tags.defs[d]});
    }
    return found;
}

// *haveUses is true once a folder has a uses file, even if nothing is found in it, so callers can
// tell "no uses" from "no record of uses".
std::vector<Found> Uses(const NameAtPosition &at, bool *haveUses)
{
    std::vector<Found> found;
    *haveUses = false;
    for (Folder *folder : at.folders) {
        if (!folder->uses.present)
            continue;
        *haveUses = true;
        const TagIndex &uses = folder->uses.index;
        for (const std::string &name : ResolveTagged(*folder, &uses, at))
            if (const auto *defs = DefsOfName(uses, name))
                for (uint32_t d : *defs)
                    found.push_back({folder, &uses, &uses.defs[d]});
    }
    return found;
}

std::vector<std::string> ReferenceNames(const Folder &folder, const NameAtPosition &at)
{
    static const TagIndex kNoUses;
    std::vector<std::string> names = ResolveTagged(folder, folder.uses.present ? &folder.uses.index : &kNoUses, at);
    // Back to the text's spelling, as these names are compared with source text.
    for (std::string &name : names)
        name = CurrentName(folder.renames, name);
    return names;
}

Place PlaceOf(Request &rq, const Found &f)
{
    return {f.index->files[f.def->file], LineOf(rq, f)};
}

// The written places join the recorded ones because the assembler may
// have folded a use away (a jump it resolved, a constant).
std::set<Place> ReferencePlaces(Request &rq, const NameAtPosition &at, const std::vector<Found> &uses,
                                const std::vector<Found> &defs, bool withDeclarations)
{
    // Being a set, it merges a use that is both recorded and written on the same line.
    std::set<Place> places, definitions;
    // Where the text moved, its own places stand for the recorded ones.
    for (const Found &f : uses)
        if (!TextMoved(rq, *f.folder, f.index->files[f.def->file]))
            places.insert(PlaceOf(rq, f));
    for (const Found &f : defs)
        definitions.insert(PlaceOf(rq, f));
    for (Folder *folder : at.folders) {
        RefreshSources(rq.ws, folder, rq.log);
        std::vector<SourcePlace> written;
        AddSourcePlaces(*folder, ReferenceNames(*folder, at), &written);
        for (const SourcePlace &p : written) {
            // Without declarations, a written name on a definition's line is dropped; recorded
            // uses are not filtered this way.
            Place place{*p.path, p.line};
            if (withDeclarations || !definitions.count(place))
                places.insert(std::move(place));
        }
    }
    // Added from the tags too, since a definition made by a macro need not have its name written
    // on its line.
    if (withDeclarations)
        places.insert(definitions.begin(), definitions.end());
    return places;
}

