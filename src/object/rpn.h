// The expressions of patches and assertions: what follows each opcode, and
// a walk that finds the symbols an expression names.
//
// The walk takes one byte at a time, so that the reader can stream an
// expression of any length from the file without holding it.
#pragma once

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
bool RpnNamesSymbol(uint8_t opcode);

struct RpnWalk {
    uint8_t opcode;  // the opcode whose operand is being read
    int8_t due;      // operand bytes still to come; 0 between opcodes, -1 in a string
    bool stopped;    // an unknown opcode was met: the rest is not read
    uint32_t value;  // the LONG read so far
};

// Ready for the first byte of an expression.
void StartRpnWalk(RpnWalk *walk);

// Takes the expression's next byte. True when that byte completed the
// index of a symbol the expression names, then in *symbol. Once the walk
// has stopped it takes nothing more.
bool StepRpnWalk(RpnWalk *walk, uint8_t byte, int32_t *symbol);
