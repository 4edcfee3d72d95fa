// Fuzz target: a symbol file read into its tables, and the input taken as an
// address asked for. Every label is found by its name, the labels are in
// address order within each region and bank, the label at or before an
// address lies in its bank and region and not after it, and an address
// written as the hover writes it reads back as itself.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "lsp/text/addresses.h"
#include "lsp/workspace/symfile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    SymTable t;
    ParseSymFile(text, &t);
    for (const auto &[name, at] : t.byName)
        if (at >= t.labels.size() || t.names[t.labels[at].name] != name)
            abort();
    for (size_t i = 1; i < t.labels.size(); ++i) {
        const Address &a = t.labels[i - 1].at, &b = t.labels[i].at;
        if (RegionOf(a.address) == RegionOf(b.address) && a.bank == b.bank && a.address > b.address)
            abort();
    }
    Address asked;
    if (ParseAddress(text.substr(0, 16), &asked)) {
        if (const SymLabel *l = LabelAtOrBefore(t, asked))
            if (l->at.bank != asked.bank || RegionOf(l->at.address) != RegionOf(asked.address) ||
                l->at.address > asked.address)
                abort();
        Address again;
        if (!ParseAddress(FormatAddress(asked), &again) || again.bank != asked.bank || again.address != asked.address)
            abort();
        // A ROM of 512 banks at most: offsets of six digits.
        if (const auto offset = RomOffset(asked); offset && asked.bank > 0 && *offset <= 0x7FFFFF) {
            Address back;
            if (!ParseAddress("0x" + FormatRomOffset(*offset).substr(1), &back) || back.address != asked.address)
                abort();
        }
    }
    return 0;
}
