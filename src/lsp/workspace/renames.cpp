#include "lsp/workspace/renames.h"

#include <optional>

#include "lsp/text/document.h"
#include "lsp/text/names.h"

namespace {

const std::string &Lookup(const std::unordered_map<std::string, std::string> &map, const std::string &name)
{
    auto at = map.find(name);
    return at == map.end() ? name : at->second;
}

// Whether line writes name: a global name whole (or as the scope of a
// local), a Scope.x name by its local part, alone or written out.
bool Writes(std::string_view line, const std::string &name)
{
    const size_t dot = ScopeDot(name);
    const std::string local = dot == std::string::npos ? "" : name.substr(dot);
    for (size_t at = 0, start, end; NextName(line, at, &start, &end); at = end) {
        const std::string_view word = line.substr(start, end - start);
        if (local.empty() ? word == name || (word.size() > name.size() && word.substr(0, name.size() + 1) == name + ".")
                          : word.size() >= local.size() && word.substr(word.size() - local.size()) == local &&
                                word.find('.') == word.size() - local.size())
            return true;
    }
    return false;
}

void Rebuild(Renames *r)
{
    ++r->generation;
    r->globalsNew.clear();
    r->globalsOld.clear();
    r->localsNew.clear();
    r->localsOld.clear();
    for (const auto &[tagged, note] : r->notes) {
        if (!note.applied)
            continue;
        const size_t dot = ScopeDot(tagged);
        if (dot == std::string::npos) {
            r->globalsNew[tagged] = note.current;
            r->globalsOld[note.current] = tagged;
        } else {
            // Within its old scope: the scope's own rename maps the rest.
            const std::string now = tagged.substr(0, dot) + note.current.substr(note.current.find('.'));
            r->localsNew[tagged] = now;
            r->localsOld[now] = tagged;
        }
    }
}

}  // namespace

std::string CurrentName(const Renames &r, const std::string &tagged)
{
    const size_t dot = ScopeDot(tagged);
    if (dot == std::string::npos)
        return Lookup(r.globalsNew, tagged);
    const std::string &local = Lookup(r.localsNew, tagged);  // Scope.new, its scope still old
    return Lookup(r.globalsNew, tagged.substr(0, dot)) + local.substr(dot);
}

std::string TaggedName(const Renames &r, const std::string &current)
{
    const size_t dot = ScopeDot(current);
    if (dot == std::string::npos)
        return Lookup(r.globalsOld, current);
    const std::string scope = Lookup(r.globalsOld, current.substr(0, dot));
    return Lookup(r.localsOld, scope + current.substr(dot));
}

void NoteRename(Renames *r, const std::string &tagged, const std::string &current, const std::string &path,
                uint32_t line)
{
    const std::string before = CurrentName(*r, tagged);
    auto was = r->notes.find(tagged);
    const bool wasApplied = was != r->notes.end() && was->second.applied;
    // It counts once the text shows it (ConfirmRenames).
    if (current == tagged)
        r->notes.erase(tagged);
    else
        r->notes[tagged] = {current, before, path, line, false};
    if (wasApplied)
        Rebuild(r);
}

void ConfirmRenames(Renames *r, const LineOfFile &lineOf)
{
    bool changed = false;
    auto shows = [&](const RenameNote &note, uint32_t l) {
        const std::string_view line = lineOf(note.path, l);
        return Writes(line, note.current) && !Writes(line, note.before);
    };
    for (auto &entry : r->notes) {
        RenameNote &note = entry.second;
        // Lines put in or taken out above it move the definition: it is
        // looked for near where it was.
        const std::optional<uint32_t> at = NearestLine(note.line, [&](uint32_t l) { return shows(note, l); });
        if (at)
            note.line = *at;
        changed = changed || at.has_value() != note.applied;
        note.applied = at.has_value();
    }
    if (changed)
        Rebuild(r);
}
