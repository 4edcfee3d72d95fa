/*
 * Converts between typed text, bank and address pairs, and ROM file offsets. ParseAddress splits
 * an offset into 16 KiB banks, and RomOffset does the reverse with the same bank size. The parsers
 * write their output only on success.
 */
#include "lsp/text/addresses.h"

#include <cstdio>

namespace {

// A run of hexadecimal digits with an optional $ before it.
bool ParseHex(std::string_view text, size_t maxDigits, uint32_t *value)
{
    // A lone $ leaves an empty run, which ParseHexDigits refuses.
    if (!text.empty() && text[0] == '$')
        text.remove_prefix(1);
    return ParseHexDigits(text, maxDigits, value);
}

constexpr uint32_t kBankSize = 0x4000;

}  // namespace

bool ParseHexDigits(std::string_view text, size_t maxDigits, uint32_t *value)
{
    if (text.empty() || text.size() > maxDigits)
        return false;
    uint32_t v = 0;
    for (char c : text) {
        uint32_t digit;
        if (c >= '0' && c <= '9')
            digit = static_cast<uint32_t>(c - '0');
        else if (c >= 'a' && c <= 'f')
            digit = static_cast<uint32_t>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F')
            digit = static_cast<uint32_t>(c - 'A' + 10);
        else
            return false;
        // Eight digits fill 32 bits, so maxDigits must not be above 8; the callers here pass 4 or
        // 6.
        v = v * 16 + digit;
    }
    *value = v;
    return true;
}

Region RegionOf(uint16_t address)
{
    // The tests run upwards, each relying on the ones before it for its lower bound. From 0xE000
    // on there are gaps, so both ends are tested.
    if (address < 0x4000)
        return Region::kRom0;
    if (address < 0x8000)
        return Region::kRomx;
    if (address < 0xA000)
        return Region::kVram;
    if (address < 0xC000)
        return Region::kSram;
    if (address < 0xD000)
        return Region::kWram0;
    if (address < 0xE000)
        return Region::kWramx;
    if (address >= 0xFE00 && address < 0xFEA0)
        return Region::kOam;
    if (address >= 0xFF80 && address < 0xFFFF)
        return Region::kHram;
    return Region::kNone;
}

const char *RegionName(Region region)
{
    switch (region) {
    case Region::kRom0:
        return "ROM0";
    case Region::kRomx:
        return "ROMX";
    case Region::kVram:
        return "VRAM";
    case Region::kSram:
        return "SRAM";
    case Region::kWram0:
        return "WRAM0";
    case Region::kWramx:
        return "WRAMX";
    case Region::kOam:
        return "OAM";
    case Region::kHram:
        return "HRAM";
    case Region::kNone:
        break;
    }
    return "";
}

std::optional<uint32_t> RomOffset(const Address &a)
{
    const Region r = RegionOf(a.address);
    if (r != Region::kRom0 && r != Region::kRomx)
        return std::nullopt;
    // Bank 0 is taken as unbanked, so even 0:$4123 gives offset 0x4123.
    if (a.bank == 0)
        return a.address;
    if (r == Region::kRom0)
        return std::nullopt;  // ROM0 has no bank but 0
    // ROMX addresses start at 0x4000, which is taken off first: $3A:$4123 gives 0x3A * 0x4000 +
    // 0x123 = 0xE8123.
    return a.bank * kBankSize + (a.address - kBankSize);
}

bool ParseAddress(std::string_view text, Address *a)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    uint32_t bank, address;
    // A colon settles the form. Four digits at most keep the address within 16 bits, so the cast
    // loses nothing.
    if (const size_t colon = text.find(':'); colon != std::string_view::npos) {
        if (!ParseHex(text.substr(0, colon), 4, &bank) || !ParseHex(text.substr(colon + 1), 4, &address))
            return false;
        *a = {bank, static_cast<uint16_t>(address)};
        return true;
    }
    // A ROM offset says which form it is: 0x or $ before it.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X') && text[2] != '$')
        text.remove_prefix(2);
    else if (text.empty() || text[0] != '$')
        return false;
    uint32_t offset;
    if (!ParseHex(text, 6, &offset))
        return false;
    // Bank 0 keeps the offset as its address; later banks are seen at 0x4000. 0x1037C2 is bank
    // 0x40 with 0x37C2 left over, so $40:$77C2.
    if (offset < kBankSize)
        *a = {0, static_cast<uint16_t>(offset)};
    else
        *a = {offset / kBankSize, static_cast<uint16_t>(kBankSize + offset % kBankSize)};
    return true;
}

std::string FormatAddress(const Address &a)
{
    char text[24];
    // The widths are minimums: bank 0x123 prints as $123, and even eight bank digits fit the
    // buffer.
    snprintf(text, sizeof text, "$%02X:$%04X", static_cast<unsigned>(a.bank), static_cast<unsigned>(a.address));
    return text;
}

std::string FormatRomOffset(uint32_t offset)
{
    char text[16];
    snprintf(text, sizeof text, "$%06X", static_cast<unsigned>(offset));
    return text;
}
