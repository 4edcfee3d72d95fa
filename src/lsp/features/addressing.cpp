/*
 * Reads the folders' symbol files in two directions. AddressText goes from a definition's name to
 * its address or value, and AddressSymbols from an address to a label, then through the tags to a
 * place in the source. Both refresh the symbol files before they read the tables, and both skip a
 * file that is not present.
 */
#include "lsp/features/addressing.h"

#include <algorithm>
#include <cstdio>
#include <set>
#include <utility>

#include "lsp/text/addresses.h"
#include "lsp/workspace/renames.h"
#include "lsp/workspace/workspace.h"

namespace {

std::string Hex(uint32_t value)
{
    char text[16];
    snprintf(text, sizeof text, "$%X", static_cast<unsigned>(value));
    return text;
}

// "a.sym, b.sym": the files that say one thing, named when there are
// several files.
std::string Named(const std::vector<std::string> &files, size_t of)
{
    // The count is of the symbol files present, not of those that hold the name: with two present
    // and one that knows the label, its line still ends in " (a.sym)".
    if (of < 2)
        return "";
    std::string list;
    for (const std::string &f : files)
        list += (list.empty() ? "" : ", ") + f;
    return " (" + list + ")";
}

}  // namespace

std::string AddressText(Request &rq, const Found &def)
{
    // Found by its address among the workspace's own folders, since the refresh needs one it can
    // change; a folder that is not there gives no text.
    Folder *folder = nullptr;
    for (Folder &f : rq.ws.folders)
        if (&f == def.folder)
            folder = &f;
    if (!folder)
        return "";
    RefreshSymFiles(rq.ws, folder, rq.log);
    const std::string &name = def.index->names[def.def->name];
    // What each file says, in the order the files are listed.
    std::vector<std::pair<std::string, std::vector<std::string>>> said;
    size_t files = 0;
    for (const WatchedSym &sym : folder->syms) {
        if (!sym.present)
            continue;
        ++files;
        std::string text;
        // Labels are tried first, so a name that is in both tables shows its address and not its
        // value.
        if (auto at = sym.table.byName.find(name); at != sym.table.byName.end()) {
            const Address &a = sym.table.labels[at->second].at;
            text = std::string("**") + RegionName(RegionOf(a.address)) + "** `" + FormatAddress(a) + "`";
            if (const auto offset = RomOffset(a))
                text += ", ROM offset `" + FormatRomOffset(*offset) + "`";
        } else if (auto value = sym.table.values.find(name); value != sym.table.values.end()) {
            text = "**value** `" + Hex(value->second) + "`";
        } else {
            continue;
        }
        // Files are grouped by their finished text, so two that differ only in the ROM offset
        // would still get a line each.
        auto same = std::find_if(said.begin(), said.end(), [&](const auto &s) { return s.first == text; });
        if (same == said.end())
            said.push_back({text, {sym.name}});
        else
            same->second.push_back(sym.name);
    }
    std::string md;
    // Two spaces before the newline are Markdown's hard line break.
    for (const auto &[text, names] : said)
        md += (md.empty() ? "" : "  \n") + text + Named(names, files);
    return md;
}

std::vector<WorkspaceSymbol> AddressSymbols(Request &rq, const std::string &query)
{
    Address asked;
    std::vector<WorkspaceSymbol> found;
    if (!ParseAddress(query, &asked))
        return found;
    std::string shown = query;
    while (!shown.empty() && (shown.front() == ' ' || shown.front() == '\t'))
        shown.erase(shown.begin());
    while (!shown.empty() && (shown.back() == ' ' || shown.back() == '\t'))
        shown.pop_back();
    // Shared by all folders and symbol files: the first answer for a name and place wins, and its
    // distance is the one shown.
    std::set<std::pair<std::string, Place>> seen;
    for (Folder &folder : rq.ws.folders) {
        RefreshFolder(rq.ws, &folder, rq.log);
        RefreshSymFiles(rq.ws, &folder, rq.log);
        const TagIndex &tags = folder.tags.index;
        for (const WatchedSym &sym : folder.syms) {
            const SymLabel *label = sym.present ? LabelAtOrBefore(sym.table, asked) : nullptr;
            if (!label)
                continue;
            // The nearest label that the tags place; one they do not (a
            // file quillmark was not run on) gives way to the one before.
            const SymLabel *first = sym.table.labels.data();
            const std::vector<uint32_t> *defs = nullptr;
            // Steps back through the table's own array, so the test against first must come before
            // label[-1] is read. With an untagged label at $4100 and a tagged one at $4000, a
            // query for $4123 ends at the second.
            for (;; --label) {
                defs = DefsOfName(tags, sym.table.names[label->name]);
                if (defs || label == first || label[-1].at.bank != asked.bank ||
                    RegionOf(label[-1].at.address) != RegionOf(asked.address))
                    break;
            }
            if (!defs)
                continue;
            const Found f{&folder, &tags, &tags.defs[(*defs)[0]]};
            const std::string name = CurrentNameOf(f);
            Place place = PlaceOf(rq, f);
            if (!seen.insert({name, place}).second)
                continue;
            // Measured from the label the walk ended on: $4123 asked and $4100 found give
            // "Label+$23 3a:4123", while an exact hit has no "+".
            const uint32_t distance = asked.address - label->at.address;
            std::string answer = name;
            if (distance)
                answer.append("+").append(Hex(distance));
            answer.append(" ").append(shown);
            found.push_back({std::move(answer), f.def->kind, std::move(place)});
        }
    }
    return found;
}
