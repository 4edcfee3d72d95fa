/*
 * Turns the text of a symbol file into a SymTable and finds the label that an address falls under.
 * ParseSymFile gathers names and labels in file order, sorts the labels by region, bank and
 * address, and only then fills byName with positions in the sorted list. LabelAtOrBefore does a
 * binary search over that same order, so the labels must stay as the parser left them.
 * ParseSymFile does not test the header itself: IsSymFile answers that separately.
 */
#include "lsp/workspace/symfile.h"

#include <algorithm>
#include <tuple>

#include "lsp/text/names.h"

namespace {

bool IsName(std::string_view name)
{
    // Refused here because the loop would accept an empty name.
    if (name.empty())
        return false;
    for (char c : name)
        if (!IsNameChar(c))
            return false;
    return true;
}

auto Key(const SymLabel &l)
{
    return std::make_tuple(static_cast<int>(RegionOf(l.at.address)), l.at.bank, l.at.address);
}

}  // namespace

bool IsSymFile(std::string_view text)
{
    if (text.compare(0, kSymFileHeader.size(), kSymFileHeader) != 0)
        return false;
    const std::string_view rest = text.substr(kSymFileHeader.size());
    // The header has to fill its line: a longer first line that merely begins with it is refused.
    return rest.empty() || rest[0] == '\n' || rest[0] == '\r';
}

void ParseSymFile(std::string_view text, SymTable *t)
{
    *t = SymTable{};
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find('\n', at);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(at, end - at);
        at = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        const size_t space = line.find(' ');
        if (space == std::string_view::npos || line[0] == ';')
            continue;
        const std::string_view where = line.substr(0, space), name = line.substr(space + 1);
        if (!IsName(name))
            continue;
        const size_t colon = where.find(':');
        uint32_t bank, address, value;
        // A number without a colon is a plain value, not a place; of two values with one name the
        // first stays.
        if (colon == std::string_view::npos) {
            if (ParseHexDigits(where, 8, &value))
                t->values.emplace(std::string(name), value);
            continue;
        }
        if (!ParseHexDigits(where.substr(0, colon), 4, &bank) || !ParseHexDigits(where.substr(colon + 1), 4, &address))
            continue;
        const auto id = static_cast<uint32_t>(t->names.size());
        t->names.emplace_back(name);
        t->labels.push_back({{bank, static_cast<uint16_t>(address)}, id});
    }
    // Of labels at one address, a global one first, then file order.
    std::stable_sort(t->labels.begin(), t->labels.end(), [t](const SymLabel &a, const SymLabel &b) {
        if (Key(a) != Key(b))
            return Key(a) < Key(b);
        const bool localA = t->names[a.name].find('.') != std::string::npos;
        const bool localB = t->names[b.name].find('.') != std::string::npos;
        return !localA && localB;
    });
    t->byName.reserve(t->labels.size());
    // These are positions in labels, so this has to follow the sort. emplace keeps the first: a
    // name given at 4100 and again at 4000 of the same bank is found at 4000.
    for (uint32_t i = 0; i < t->labels.size(); ++i)
        t->byName.emplace(t->names[t->labels[i].name], i);
}

const SymLabel *LabelAtOrBefore(const SymTable &t, const Address &a)
{
    const Region region = RegionOf(a.address);
    if (region == Region::kNone)
        return nullptr;
    const SymLabel probe{a, 0};
    // The first label after a, then back over those at the same address
    // to the first of them (the global one).
    auto it = std::upper_bound(t.labels.begin(), t.labels.end(), probe,
                               [](const SymLabel &x, const SymLabel &y) { return Key(x) < Key(y); });
    if (it == t.labels.begin())
        return nullptr;
    --it;
    // The label before may belong to another bank: for bank 2, address 4010, when bank 2 starts
    // its labels at 4020, it can be bank 1's last one, which does not cover the address.
    if (RegionOf(it->at.address) != region || it->at.bank != a.bank)
        return nullptr;
    while (it != t.labels.begin() && Key(*(it - 1)) == Key(*it))
        --it;
    return &*it;
}
