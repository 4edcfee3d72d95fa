// The expressions of patches and assertions: what follows each opcode, and
// a walk that finds the symbols an expression names.
//
// The walk takes one byte at a time, so that the reader can stream an
// expression of any length from the file without holding it.
#pragma once

#include <array>
#include <cstdint>

enum RpnOperand : uint8_t {
    kRpnNone,     // an operator
    kRpnLong,     // a LONG: a value or a symbol index
    kRpnString,   // a section name, up to its zero byte
    kRpnByte,     // a section type or a bit mask
    kRpnUnknown,  // not an opcode of any revision read
};

// The operand of opcode, over every revision read (9 to 13).
RpnOperand RpnOperandOf(uint8_t opcode);

// Whether opcode's LONG operand is a symbol index: a symbol's value, or
// BANK of a symbol.
inline bool RpnNamesSymbol(uint8_t opcode)
{
    return opcode == 0x50 || opcode == 0x81;
}

struct RpnWalk {
    uint8_t opcode;  // the opcode whose operand is being read
    int8_t due;      // operand bytes still to come; 0 between opcodes, -1 in a string
    bool stopped;    // an unknown opcode was met: the rest is not read
    uint32_t value;  // the LONG read so far
};

// Ready for the first byte of an expression.
void StartRpnWalk(RpnWalk *walk);

// The operand of every opcode, by opcode (RpnOperandOf's table).
extern const std::array<RpnOperand, 256> rpnOperands;

// Takes the expression's next byte. True when that byte completed the
// index of a symbol the expression names, then in *symbol. Once the walk
// has stopped it takes nothing more. Inline: the reader calls it for every
// byte of every expression.
inline bool StepRpnWalk(RpnWalk *walk, uint8_t byte, int32_t *symbol)
{
    if (walk->stopped)
        return false;
    if (walk->due < 0) {
        if (byte == 0)
            walk->due = 0;
        return false;
    }
    if (walk->due > 0) {
        walk->value |= uint32_t{byte} << (8 * (4 - walk->due));
        if (--walk->due > 0 || !RpnNamesSymbol(walk->opcode))
            return false;
        *symbol = static_cast<int32_t>(walk->value);
        return true;
    }
    walk->opcode = byte;
    walk->value = 0;
    switch (rpnOperands[byte]) {
    case kRpnNone:
        break;
    case kRpnLong:
        walk->due = 4;
        break;
    case kRpnString:
        walk->due = -1;
        break;
    case kRpnByte:
        // Read as the last byte of a LONG; it names no symbol.
        walk->due = 1;
        break;
    case kRpnUnknown:
        walk->stopped = true;
        break;
    }
    return false;
}
