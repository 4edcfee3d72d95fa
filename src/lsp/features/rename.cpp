#include "lsp/features/rename.h"

#include <algorithm>
#include <map>
#include <set>
#include <tuple>
#include <unordered_set>

#include "lsp/workspace/documents.h"
#include "lsp/features/lookup.h"
#include "lsp/text/names.h"
#include "lsp/workspace/tagnames.h"
#include "lsp/text/newname.h"
#include "lsp/workspace/renames.h"
#include "lsp/workspace/sources.h"
#include "lsp/text/textrefs.h"
#include "lsp/workspace/uri.h"
#include "object/stringpool.h"


namespace {

// How a place writes the name, which decides what replaces it.
enum class Written {
    kWhole,      // the name itself: Foo, or a written-out Scope.x
    kLocal,      // .x under its scope
    kScopePart,  // Foo in Foo.x, for a rename of Foo
};

struct Occurrence {
    const Document *doc;  // a source's, as the folder's sources hold it
    uint32_t line;  // from 0
    size_t start, end;
    Written written;
    bool inCode, inBody;
};

bool operator<(const Occurrence &a, const Occurrence &b)
{
    return std::tie(a.doc->path, a.line, a.start) < std::tie(b.doc->path, b.line, b.start);
}

struct Plan {
    Folder *folder = nullptr;  // whose tags define the name
    Place definition;
    std::string tagged;        // the name as the tags hold it
    std::string current;       // as the text holds it (Scope.x for a local label)
    std::string scope;         // a local label's scope in the text, "" for a global name
    std::vector<Occurrence> found;  // by file, line and column
};

// A file as the messages show it: its path under the folder.
std::string ShownPath(const Folder &folder, const std::string &path)
{
    return PathInFolder(folder.path, path);
}

// A place as the messages show it: its file, and its line (from 0) counted
// from 1.
std::string Shown(const Folder &folder, const std::string &path, uint32_t line)
{
    return ShownPath(folder, path) + ":" + std::to_string(line + 1);
}

// Whether line holds name whole: no name character on either side.
bool HoldsWhole(std::string_view line, const std::string &name)
{
    for (size_t at = line.find(name); at != std::string_view::npos; at = line.find(name, at + 1)) {
        const size_t end = at + name.size();
        if ((at == 0 || !IsNameChar(line[at - 1])) && (end == line.size() || !IsNameChar(line[end])))
            return true;
    }
    return false;
}

// Every place of the sources of at's folders that writes plan's name (or,
// for a global name, the scope part of its locals), in code and comments.
void FindOccurrences(Request &rq, const NameAtPosition &at, Plan *plan)
{
    const std::string &cur = plan->current;
    const bool local = !plan->scope.empty();
    // Only the lines that hold this text may hold a place: a file without
    // it is passed over, and in the others most lines are only read for
    // their scope.
    const std::string needle = local ? cur.substr(cur.find('.')) : cur;
    const std::string scoped = cur + ".";
    std::unordered_set<std::string> seen;
    for (Folder *folder : at.folders) {
        RefreshSources(rq.ws, folder, rq.log);
        for (const SourceFile &file : folder->sources.files) {
            const Document &doc = file.doc;
            if (!seen.insert(file.path).second || doc.text.find(needle) == std::string::npos)
                continue;
            ForEachName(doc, MadeLabelsOf(doc, at.folders), FirstScope(*folder, file.path), [&](const NameSite &s) {
                const char first = LineText(doc, s.line)[s.start];
                Written written;
                size_t end = s.end;
                if (s.name == cur) {
                    written = first == '.' ? Written::kLocal : Written::kWhole;
                } else if (!local && first != '.' && s.name.compare(0, scoped.size(), scoped) == 0) {
                    written = Written::kScopePart;
                    end = s.start + cur.size();
                } else {
                    return;
                }
                plan->found.push_back({&doc, s.line, s.start, end, written, !s.inComment, s.inBody});
            }, true, needle);
        }
    }
    std::sort(plan->found.begin(), plan->found.end());
}

// Whether the macro called on the line of use writes the plan's name in its
// own body, where the rename edits it: the use the assembler recorded there
// comes from that body. A macro anywhere else that writes it (one that
// nothing INCLUDEs) does not make this use.
bool MacroWritesIt(Request &rq, const Plan &plan, const Place &use)
{
    const std::string macro = WordOf(CodeOf(LineText(FileDocument(rq, use.path), use.line)));
    const TagIndex &tags = plan.folder->tags.index;
    const auto *defs = macro.empty() ? nullptr : DefsOfName(tags, TaggedName(plan.folder->renames, macro));
    if (!defs)
        return false;
    for (uint32_t d : *defs) {
        const Place def = PlaceOf(rq, {plan.folder, &tags, &tags.defs[d]});
        // Its body: the lines after its own, up to ENDM.
        const Document &doc = FileDocument(rq, def.path);
        uint32_t end = def.line + 1;
        for (bool inBlock = false; end < doc.lineStarts.size(); ++end) {
            if (KeywordOf(CodeOf(LineText(doc, end), &inBlock)) == "ENDM")
                break;
        }
        for (const Occurrence &o : plan.found)
            if (o.inCode && o.inBody && o.written != Written::kScopePart && o.doc->path == def.path &&
                o.line > def.line && o.line < end)
                return true;
    }
    return false;
}

// A line of a macro's body in a folder's sources: its text, its code and
// comments (CodeOf), and the macro's name.
struct BodyLine {
    const Folder &folder;
    const SourceFile &file;
    uint32_t line;
    std::string_view text;
    const std::string &code, &comments, &macro;
};

// Calls visit for each line of a macro's body in the sources of at's
// folders, in the files whose text holds needle, until it returns false.
template <class Visit>
void ForEachBodyLine(const NameAtPosition &at, std::string_view needle, Visit visit)
{
    for (Folder *folder : at.folders)
        for (const SourceFile &file : folder->sources.files) {
            if (file.doc.text.find(needle) == std::string::npos)
                continue;
            ScopeReader reader;
            std::string code, comments, macro;
            for (size_t l = 0; l < file.doc.lineStarts.size(); ++l) {
                const std::string_view text = LineText(file.doc, l);
                ReadScopeLine(&reader, text, l, {}, &code, &comments);
                if (reader.inBody) {
                    if (!visit(BodyLine{*folder, file, static_cast<uint32_t>(l), text, code, comments, macro}))
                        return;
                } else if (KeywordOf(code) == "MACRO") {
                    // The macro whose body follows: MACRO name, or name: MACRO.
                    macro = GlobalLabelOf(code);
                    if (macro.empty())
                        macro = WordOf(code.substr(code.find_first_not_of(" \t") + 5));
                }
            }
        }
}

// The first line of a macro's body, in the sources of at's folders, that
// writes the local part (.x) in code, as FILE:LINE; "" for none.
std::string BodyWritingLocal(const NameAtPosition &at, const std::string &local)
{
    std::string found;
    ForEachBodyLine(at, local, [&](const BodyLine &b) {
        for (size_t from = 0, s, e; NextName(b.code, from, &s, &e); from = e)
            if (b.code.compare(s, e - s, local) == 0) {
                found = Shown(b.folder, b.file.path, b.line);
                return false;
            }
        return true;
    });
    return found;
}

// Whether a line of the statement that holds the use writes the name: a
// statement goes on over lines that end in a backslash, and the assembler
// records its use at its last line.
bool StatementHolds(Request &rq, const std::set<Place> &holding, const Place &use)
{
    const Document &doc = FileDocument(rq, use.path);
    auto continues = [&](uint32_t line) {
        const std::string code = CodeOf(LineText(doc, line));
        const size_t end = code.find_last_not_of(" \t");
        return end != std::string::npos && code[end] == '\\';
    };
    for (uint32_t l = use.line; l > 0 && continues(l - 1); --l)
        if (holding.count({use.path, l - 1}))
            return true;
    for (uint32_t l = use.line; l + 1 < doc.lineStarts.size() && continues(l); ++l)
        if (holding.count({use.path, l + 1}))
            return true;
    return false;
}

// A macro argument in a body's line: \1 to \9, or \<n>; its end, or npos.
size_t ArgumentEnd(std::string_view line, size_t at)
{
    if (at + 1 >= line.size() || line[at] != '\\')
        return std::string_view::npos;
    if (line[at + 1] >= '1' && line[at + 1] <= '9')
        return at + 2;
    if (line[at + 1] == '<') {
        const size_t close = line.find('>', at + 2);
        return close == std::string_view::npos ? close : close + 1;
    }
    return std::string_view::npos;
}

// Why the macros' bodies keep the name from being renamed, or "":
// - a body pastes an argument into a name that this one fits (UNOWN_\1
//   builds UNOWN_A from A, \1_Extra Foo_Extra from Foo): the call that
//   builds it does not write it;
// - a macro called where the name is written puts an argument into a
//   string ("\1", STRLEN("\1")): the name becomes data, which would change.
std::string ArgumentFault(const NameAtPosition &at, const Plan &plan)
{
    const std::string &name = plan.current;
    std::set<std::string> called;  // the first words of the lines that write the name
    for (const Occurrence &o : plan.found)
        if (o.inCode)
            called.insert(WordOf(CodeOf(LineText(*o.doc, o.line))));
    std::string why;
    ForEachBodyLine(at, "\\", [&](const BodyLine &b) {
        const std::string_view text = b.text;
        for (size_t a = text.find('\\'); a != std::string_view::npos; a = text.find('\\', a + 1)) {
            const size_t end = ArgumentEnd(text, a);
            if (end == std::string_view::npos || b.comments[a] != ' ')
                continue;
            const std::string where = Shown(b.folder, b.file.path, b.line);
            if (b.code[a] == ' ' && called.count(b.macro)) {
                why = "the macro " + b.macro + " puts its arguments into a string, at " + where +
                      ": the name would be data there, which the rename would change";
                return false;
            }
            size_t start = a, stop = end;
            while (start > 0 && IsNameChar(text[start - 1]) && text[start - 1] != '.')
                --start;
            while (stop < text.size() && IsNameChar(text[stop]) && text[stop] != '.')
                ++stop;
            const std::string_view before = text.substr(start, a - start), after = text.substr(end, stop - end);
            if (b.code[a] != ' ' && (!before.empty() || !after.empty()) &&
                name.size() > before.size() + after.size() && name.compare(0, before.size(), before) == 0 &&
                name.compare(name.size() - after.size(), after.size(), after) == 0) {
                why = "the macro body at " + where + " builds names of its form (" +
                      std::string(text.substr(start, stop - start)) + ") from its arguments, which a rename cannot follow";
                return false;
            }
        }
        return true;
    });
    return why.empty() ? "" : "Cannot rename " + name + ": " + why + ".";
}

// Why the name at cannot be renamed, whatever its new name, or "" when it
// can; *plan holds what the rename edits.
std::string PlanRename(Request &rq, const NameAtPosition &at, Plan *plan)
{
    const std::string asked = IsLocalReference(at.name) && !at.scope.empty() ? at.scope + at.name : at.name;
    const std::vector<Found> defs = Definitions(at);
    std::vector<std::pair<Place, const Found *>> places;
    for (const Found &f : defs)
        places.push_back({PlaceOf(rq, f), &f});
    std::sort(places.begin(), places.end(),
              [](const auto &a, const auto &b) { return a.first < b.first; });
    places.erase(std::unique(places.begin(), places.end(),
                             [](const auto &a, const auto &b) { return a.first == b.first; }),
                 places.end());
    auto refuse = [](const std::string &name, const std::string &why) { return "Cannot rename " + name + ": " + why + "."; };
    if (places.empty())
        return refuse(asked, "it has no tag");
    const Found &def = *places[0].second;
    if (places.size() > 1)
        return refuse(asked, "it has " + std::to_string(places.size()) + " definitions, at " +
                                 Shown(*def.folder, places[0].first.path, places[0].first.line) + " and " +
                                 Shown(*places[1].second->folder, places[1].first.path, places[1].first.line));
    for (Folder *folder : at.folders)
        if (folder == def.folder)
            plan->folder = folder;
    plan->tagged = def.index->names[def.def->name];
    plan->current = CurrentNameOf(def);
    const size_t dot = ScopeDot(plan->current);
    plan->scope = dot == std::string::npos ? "" : plan->current.substr(0, dot);
    const std::string &name = plan->current;
    // Every file as it is now: one made since the last listing may write
    // the name.
    for (Folder *folder : at.folders)
        WalkSourcesAgain(folder);
    FindOccurrences(rq, at, plan);
    // A source that could not be read may write the name: the rename would
    // leave it behind.
    for (Folder *folder : at.folders)
        for (const SourceFile &file : folder->sources.files)
            if (file.unread)
                return refuse(name, ShownPath(*folder, file.path) +
                                        " cannot be read (or is larger than 64 MiB), so what it writes is unknown");

    // Columns count UTF-16 units: after a byte of no UTF-8 sequence (a
    // Latin-1 comment) a client may count them otherwise, and an edit
    // there could land beside the name.
    if (!rq.session.utf8Positions)
        for (const Occurrence &o : plan->found)
            if (!IsUtf8(LineText(*o.doc, o.line)))
                return refuse(name, Shown(*plan->folder, o.doc->path, o.line) +
                                        " is not valid UTF-8, so where its characters fall is uncertain");

    // A macro's body that writes the local .x names the .x of wherever the
    // macro is called: the rename would leave it behind.
    if (!plan->scope.empty())
        if (std::string body = BodyWritingLocal(at, name.substr(plan->scope.size())); !body.empty())
            return refuse(name, "the macro body at " + body + " writes " + name.substr(plan->scope.size()) +
                                    ", which stands for the local label of wherever the macro is called");

    // Where the name is written whole in code, by file and line.
    std::set<Place> holding;
    for (const Occurrence &o : plan->found)
        if (o.inCode && o.written != Written::kScopePart)
            holding.insert({o.doc->path, o.line});
    const Place &defined = plan->definition = places[0].first;
    if (!holding.count(defined))
        return refuse(name, "its definition at " + Shown(*plan->folder, defined.path, defined.line) +
                                " does not hold the name: a macro made it, or the file changed since the tags "
                                "file was written");

    // A recorded use where the text does not write the name comes from
    // a macro: its body must write it, or the rename would miss it.
    bool haveUses;
    std::vector<Place> uses;
    for (const Found &f : Uses(at, &haveUses))
        if (f.index->names[f.def->name] == plan->tagged && !TextMoved(rq, *f.folder, f.index->files[f.def->file]))
            uses.push_back(PlaceOf(rq, f));
    std::sort(uses.begin(), uses.end());
    for (const Place &use : uses)
        if (!holding.count(use) && !StatementHolds(rq, holding, use) && !MacroWritesIt(rq, *plan, use))
            return refuse(name, "the assembler recorded a use of it at " + Shown(*plan->folder, use.path, use.line) +
                                    ", a line that does not hold the name, and no macro's body writes it");

    // A macro called on an edited line that builds a longer name out of
    // this one would build another name after the rename.
    const TagIndex &tags = plan->folder->tags.index;
    const Document *last = nullptr;
    std::multimap<int32_t, std::string> madeHere;  // names the tags define in that file, by line
    for (const Occurrence &o : plan->found) {
        if (o.doc != last) {
            last = o.doc;
            madeHere.clear();
            if (auto file = tags.fileIds.find(o.doc->path); file != tags.fileIds.end())
                for (uint32_t d : tags.defsOfFile[file->second])
                    madeHere.emplace(tags.defs[d].line, tags.names[tags.defs[d].name]);
        }
        const auto [first, last] = madeHere.equal_range(static_cast<int32_t>(o.line));
        for (auto it = first; it != last; ++it) {
            const std::string &other = it->second;
            if (other == plan->tagged || other.find(plan->tagged) == std::string::npos ||
                (plan->scope.empty() && other.compare(0, plan->tagged.size() + 1, plan->tagged + ".") == 0))
                continue;
            const std::string otherNow = CurrentName(plan->folder->renames, other);
            // A comment that writes the longer name is no code that does.
            if (!HoldsWhole(CodeOf(LineText(*o.doc, o.line)), otherNow))
                return refuse(name, "at " + Shown(*plan->folder, o.doc->path, o.line) +
                                        " a macro defines " + otherNow +
                                        ", which holds the name but is not written there: renaming would change it");
        }
    }
    return ArgumentFault(at, *plan);
}

// The whole name that newName gives: Scope.x for a local label's .x.
std::string WholeNewName(const Plan &plan, const std::string &newName)
{
    return plan.scope.empty() || newName.empty() || newName[0] != '.' ? newName : plan.scope + newName;
}

// Why a name with $ might not assemble here: an object below the folders
// that an RGBDS before 0.9.0 wrote (revision 10 or less), or none that
// says which release builds the project; "" when every object is newer.
std::string ObjectBeforeDollar(Request &rq, const NameAtPosition &at)
{
    bool any = false;
    for (Folder *folder : at.folders) {
        RefreshObjects(rq.ws.disk, folder->path, &folder->objects);
        for (const ObjectFile &object : folder->objects.files) {
            if (object.revision < 0)
                continue;
            any = true;
            if (object.revision < 11)
                return ShownPath(*folder, object.path) + " was written by an older one (revision " +
                       std::to_string(object.revision) + ")";
        }
    }
    return any ? "" : "no object here says which release builds the project";
}

// Why newName cannot be the name's new name, or "".
std::string CheckNewName(Request &rq, const NameAtPosition &at, const Plan &plan, const std::string &newName)
{
    const std::string refusal = "Cannot rename " + plan.current + ": ";
    if (std::string fault = NewNameFault(newName, plan.scope); !fault.empty())
        return refusal + fault + ".";
    const std::string full = WholeNewName(plan, newName);
    if (newName.find('$') != std::string::npos)
        if (std::string older = ObjectBeforeDollar(rq, at); !older.empty())
            return refusal + "\"" + newName + "\" holds $, which RGBDS takes in names from 0.9.0 on, and " + older +
                   ".";
    // quillmark reads names of 255 bytes at most, so the next run would
    // stop at a longer one: the name itself, or a local label's under it.
    std::string longest = full;
    if (plan.scope.empty()) {
        const TagIndex &tags = plan.folder->tags.index;
        for (uint32_t id : NamesStartingWith(tags, plan.tagged + "."))
            if (full.size() + tags.names[id].size() - plan.tagged.size() > longest.size())
                longest = full + tags.names[id].substr(plan.tagged.size());
    }
    if (longest.size() > static_cast<size_t>(kMaxStrLen)) {
        const std::string shown = longest.substr(0, 16) + "..." + longest.substr(longest.size() - 16);
        return refusal + "\"" + shown + "\" would be " + std::to_string(longest.size()) +
               " characters long, more than the " + std::to_string(kMaxStrLen) + " that quillmark reads.";
    }
    for (const Folder *folder : at.folders) {
        const TagIndex &tags = folder->tags.index;
        const std::string tagged = TaggedName(folder->renames, full);
        const auto *defs = DefsOfName(tags, tagged);
        if (!defs || CurrentName(folder->renames, tagged) != full)
            continue;
        const TagDef &def = tags.defs[(*defs)[0]];
        const Place place = PlaceOf(rq, {folder, &tags, &def});
        return refusal + "\"" + full + "\" is already defined, at " + Shown(*folder, place.path, place.line) + ".";
    }
    // Code that writes the new name already: a label of another build, a
    // constant under IF DEF or one PURGEd, which the tags do not hold.
    for (const Folder *folder : at.folders)
        for (const SourceFile &file : folder->sources.files)
            if (auto written = file.names.find(full); written != file.names.end())
                return refusal + "\"" + full + "\" is already written in code, at " +
                       Shown(*folder, file.path, written->second[0]) +
                       ", which another build, a condition or a PURGE may define.";
    return "";
}

std::string NewText(const Plan &plan, const Occurrence &o, const std::string &newName)
{
    if (plan.scope.empty())
        return newName;
    const std::string local = newName.substr(newName.find('.'));
    return o.written == Written::kLocal ? local : plan.scope + local;
}

// The edits of the plan, by file, with the versions of open documents
// where the client takes them.
RenameEdit EditsOf(Request &rq, const Plan &plan, const std::string &newName)
{
    RenameEdit edit{rq.session.editsWithVersions, rq.session.editsWithVersions && rq.session.changeAnnotations, {}};
    for (size_t i = 0; i < plan.found.size();) {
        const Document &doc = *plan.found[i].doc;
        FileEdits file{doc.path, std::nullopt, {}};
        if (edit.withVersions)
            if (const Document *open = FindDocumentAt(rq.ws, doc.path))
                file.version = open->clientVersion;
        for (; i < plan.found.size() && plan.found[i].doc == &doc; ++i) {
            const Occurrence &o = plan.found[i];
            file.edits.push_back({SpanIn(rq, doc, o.line, o.start, o.end), NewText(plan, o, newName), !o.inCode});
        }
        edit.files.push_back(std::move(file));
    }
    return edit;
}

}  // namespace

std::variant<std::monostate, PrepareRenameResult, Refusal> PrepareRename(Request &rq, const TextPosition &pos)
{
    NameAtPosition at;
    if (!FindName(rq, pos, &at, true))
        return std::monostate{};
    Plan plan;
    if (std::string refusal = PlanRename(rq, at, &plan); !refusal.empty())
        return Refusal{refusal};
    return PrepareRenameResult{SpanOf(rq, at), at.name};
}

std::variant<RenameEdit, Refusal> Rename(Request &rq, const TextPosition &pos, const std::string &newName)
{
    NameAtPosition at;
    if (!FindName(rq, pos, &at, true))
        return Refusal{"There is no name to rename there."};
    Plan plan;
    std::string refusal = PlanRename(rq, at, &plan);
    // Its own name again: nothing to edit.
    if (refusal.empty() && WholeNewName(plan, newName) == plan.current)
        return RenameEdit{rq.session.editsWithVersions, false, {}};
    if (refusal.empty())
        refusal = CheckNewName(rq, at, plan, newName);
    if (!refusal.empty())
        return Refusal{refusal};
    RenameEdit edit = EditsOf(rq, plan, newName);
    NoteRename(&plan.folder->renames, plan.tagged, WholeNewName(plan, newName), plan.definition.path,
               plan.definition.line);
    return edit;
}
