/*
 * Judges a proposed name and words the refusal. NewNameFault turns away control characters first,
 * then goes by scope: a global name needs the right shape and must not be reserved, while a local
 * one needs the right prefix and shape. The reserved words are in two constant tables, one
 * searched in capitals and the other as spelt. Nothing is kept between calls.
 */
#include "lsp/text/newname.h"

#include <algorithm>
#include <iterator>
#include <string_view>

#include "common/ascii.h"

namespace {

// Every word that rgbasm 0.6.1 to 1.0.3 refuse as a label, in capitals:
// each is a keyword in any case.
constexpr std::string_view kKeywords[] = {
    "A", "ACOS", "ADC", "ADD", "AF", "ALIGN", "AND", "ASIN", "ASSERT", "ATAN", "ATAN2", "B", "BANK", "BC", "BIT",
    "BITWIDTH", "BREAK", "BYTELEN", "C", "CALL", "CCF", "CEIL", "CHARCMP", "CHARLEN", "CHARMAP", "CHARSIZE",
    "CHARSUB", "CHARVAL", "COS", "CP", "CPL", "D", "DAA", "DB", "DE", "DEC", "DEF", "DI", "DIV", "DL", "DS", "DW",
    "E", "EI", "ELIF", "ELSE", "ENDC", "ENDL", "ENDM", "ENDR", "ENDSECTION", "ENDU", "EQU", "EQUS", "EXPORT", "FAIL",
    "FATAL", "FLOOR", "FMOD", "FOR", "FRAGMENT", "H", "HALT", "HIGH", "HL", "HLD", "HLI", "HRAM", "IF", "INC",
    "INCBIN", "INCHARMAP", "INCLUDE", "ISCONST", "JP", "JR", "L", "LD", "LDD", "LDH", "LDI", "LDIO", "LOAD", "LOG",
    "LOW", "MACRO", "MUL", "NC", "NEWCHARMAP", "NEXTU", "NOP", "NZ", "OAM", "OPT", "OR", "POP", "POPC", "POPO",
    "POPS", "POW", "PRINT", "PRINTLN", "PURGE", "PUSH", "PUSHC", "PUSHO", "PUSHS", "RB", "READFILE", "REDEF", "REPT",
    "RES", "RET", "RETI", "REVCHAR", "RL", "RLA", "RLC", "RLCA", "ROM0", "ROMX", "ROUND", "RR", "RRA", "RRC", "RRCA",
    "RSRESET", "RSSET", "RST", "RW", "SBC", "SCF", "SECTION", "SET", "SETCHARMAP", "SHIFT", "SIN", "SIZEOF", "SLA",
    "SP", "SRA", "SRAM", "SRL", "STARTOF", "STATIC_ASSERT", "STOP", "STRBYTE", "STRCAT", "STRCHAR", "STRCMP",
    "STRFIND", "STRFMT", "STRIN", "STRLEN", "STRLWR", "STRRFIND", "STRRIN", "STRRPL", "STRSLICE", "STRSUB", "STRUPR",
    "SUB", "SWAP", "TAN", "TZCOUNT", "UNION", "VRAM", "WARN", "WRAM0", "WRAMX", "XOR", "Z",
};

// A word added out of byte order stops the build here, where the search could otherwise miss
// entries. A shorter word goes before a longer one that begins with it: LDI, then LDIO.
static_assert(std::is_sorted(std::begin(kKeywords), std::end(kKeywords)), "looked up by binary search");

// The built-in symbols, in their own case.
constexpr std::string_view kBuiltins[] = {
    "_NARG", "_RS", "__DATE__", "__FILE__", "__ISO_8601_LOCAL__", "__ISO_8601_UTC__", "__LINE__",
    "__RGBDS_MAJOR__", "__RGBDS_MINOR__", "__RGBDS_PATCH__", "__RGBDS_RC__", "__RGBDS_VERSION__", "__SCOPE__", "__TIME__",
    "__UTC_DAY__", "__UTC_HOUR__", "__UTC_MINUTE__", "__UTC_MONTH__", "__UTC_SECOND__", "__UTC_YEAR__",
};

// The characters of IsNameChar without the dot, so a scoped name has to be split before its parts
// are tested.
bool IsLater(char c)
{
    return IsAsciiLetter(c) || (c >= '0' && c <= '9') || c == '_' || c == '#' || c == '$' || c == '@';
}

}  // namespace

bool IsGlobalName(const std::string &name)
{
    // The test for empty comes first because name[0] is read next. A digit or # may follow but not
    // lead: x#2 passes, 2x does not.
    return !name.empty() && (IsAsciiLetter(name[0]) || name[0] == '_') && std::all_of(name.begin(), name.end(), IsLater);
}

bool IsReservedName(const std::string &name)
{
    std::string upper = name;
    for (char &c : upper)
        c = UpperAscii(c);
    // Ld is refused as LD, but the built-in symbols are compared as written: _NARG is refused and
    // _narg is not.
    return std::binary_search(std::begin(kKeywords), std::end(kKeywords), std::string_view(upper)) ||
           std::find(std::begin(kBuiltins), std::end(kBuiltins), std::string_view(name)) != std::end(kBuiltins);
}

std::string NewNameFault(const std::string &newName, const std::string &scope)
{
    // The length 4 is needed for the NUL to be part of the set; without it the string would end
    // there. Testing this first also keeps these characters out of the messages below, which quote
    // the name.
    if (newName.find_first_of(std::string("\t\n\r\0", 4)) != std::string::npos)
        return "the new name holds a tab, a line end or a NUL";
    const std::string shown = "\"" + newName + "\"";
    if (scope.empty()) {
        if (!IsGlobalName(newName))
            return shown + " is not a global name: a letter or _ first, then letters, digits, _, #, $ or @";
        if (IsReservedName(newName))
            return shown + " is reserved in RGBDS";
        return "";
    }
    // For scope Main, both .loop and Main.loop pass. Refused are loop (no dot), Other.loop
    // (another scope), .a.b (a second dot) and a lone dot (nothing after it). Reserved words are
    // not looked up here, so .ld passes.
    const size_t dot = newName.find('.');
    if (dot == std::string::npos || (dot != 0 && newName.compare(0, dot, scope) != 0) ||
        !IsGlobalName(newName.substr(dot + 1)))
        return shown + " is not a local name of " + scope + ": ." + "name or " + scope +
               ".name, a letter or _ after the dot, then letters, digits, _, #, $ or @";
    return "";
}
