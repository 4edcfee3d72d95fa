/*
 * Maps names between the tags and the text, in both directions. Local labels are stored under
 * their scope's old name on both sides, so renaming the scope leaves their entries valid.
 */
#include "lsp/renames.h"

namespace {

// May return a reference to name itself, so a result made from a temporary must be used or copied
// within the same expression.
const std::string &Lookup(const std::unordered_map<std::string, std::string> &map, const std::string &name)
{
    auto at = map.find(name);
    return at == map.end() ? name : at->second;
}

// A Scope.x name's dot, or npos for a global name (or a lone .x).
size_t ScopeDot(const std::string &name)
{
    const size_t dot = name.find('.');
    return dot == 0 ? std::string::npos : dot;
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
    // The scope goes back first, as localsOld is keyed by it: with Old now New and Old.a now
    // Old.b, New.b becomes Old.b, then Old.a.
    const std::string scope = Lookup(r.globalsOld, current.substr(0, dot));
    return Lookup(r.localsOld, scope + current.substr(dot));
}

void NoteRename(Renames *r, const std::string &tagged, const std::string &current)
{
    const size_t dot = ScopeDot(tagged);
    auto &forward = dot == std::string::npos ? r->globalsNew : r->localsNew;
    auto &back = dot == std::string::npos ? r->globalsOld : r->localsOld;
    // Within its old scope: the scope's own rename maps the rest.
    const std::string now = dot == std::string::npos ? current : tagged.substr(0, dot) + current.substr(current.find('.'));
    // After A to B, a rename of A to C must drop B, or B would still lead to A.
    if (auto was = forward.find(tagged); was != forward.end())
        back.erase(was->second);
    if (now == tagged) {
        forward.erase(tagged);
        return;
    }
    forward[tagged] = now;
    back[now] = tagged;
}
