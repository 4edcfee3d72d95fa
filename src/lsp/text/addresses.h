// Game Boy addresses as a debugger or a symbol file writes them: a bank
// and a 16-bit address, the memory region that address lies in, and its
// offset in the ROM file. Knows no files.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

enum class Region { kNone, kRom0, kRomx, kVram, kSram, kWram0, kWramx, kOam, kHram };

struct Address {
    uint32_t bank = 0;
    uint16_t address = 0;
};

// A run of at most maxDigits hexadecimal digits (no sign, no $) as a
// number; false for anything else.
bool ParseHexDigits(std::string_view text, size_t maxDigits, uint32_t *value);

// The region of an address; kNone for echo RAM, the I/O ports and IE.
Region RegionOf(uint16_t address);

// "ROM0", "ROMX", ... ("" for none).
const char *RegionName(Region region);

// The offset in the ROM file of a ROM address: bank 0 holds the first
// 16 KiB (and, in a 32 KiB ROM linked without banks, all of it), bank n
// the n-th 16 KiB. None for other regions.
std::optional<uint32_t> RomOffset(const Address &a);

// An address asked for: BB:AAAA with or without $ before either part
// (3a:4123, $3A:$4123), or a ROM offset (0x1037c2, $1037c2) taken as its
// bank and address. False for any other text.
bool ParseAddress(std::string_view text, Address *a);

// $3A:$4123, as the hover shows it.
std::string FormatAddress(const Address &a);

// $0E8123: a ROM offset with six digits, the most a ROM of 512 banks needs.
std::string FormatRomOffset(uint32_t offset);
