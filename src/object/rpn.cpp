#include "object/rpn.h"

namespace {

struct OperandTable {
    RpnOperand of[256];
    constexpr OperandTable() : of()
    {
        for (RpnOperand &o : of)
            o = kRpnUnknown;
        auto none = [this](int from, int to) {
            for (int op = from; op <= to; ++op)
                of[op] = kRpnNone;
        };
        none(0x00, 0x06);  // + - * / % unary- **
        none(0x10, 0x13);  // | & ^ ~
        none(0x21, 0x23);  // && || !
        none(0x30, 0x35);  // == != > < >= <=
        none(0x40, 0x42);  // << >> >>>
        none(0x52, 0x52);  // BANK(@)
        none(0x60, 0x61);  // ldh and rst checks
        none(0x70, 0x73);  // HIGH LOW BITWIDTH TZCOUNT
        of[0x50] = kRpnLong;    // BANK of a symbol
        of[0x51] = kRpnString;  // BANK of a section
        of[0x53] = kRpnString;  // SIZEOF a section
        of[0x54] = kRpnString;  // STARTOF a section
        of[0x55] = kRpnByte;    // SIZEOF a section type
        of[0x56] = kRpnByte;    // STARTOF a section type
        of[0x62] = kRpnByte;    // bit index check, its mask
        of[0x80] = kRpnLong;    // an integer
        of[0x81] = kRpnLong;    // a symbol's value
    }
};
constexpr OperandTable kOperands;

}  // namespace

RpnOperand RpnOperandOf(uint8_t opcode)
{
    return kOperands.of[opcode];
}

bool RpnNamesSymbol(uint8_t opcode)
{
    return opcode == 0x50 || opcode == 0x81;
}

void StartRpnWalk(RpnWalk *walk)
{
    *walk = RpnWalk{0, 0, false, 0};
}

bool StepRpnWalk(RpnWalk *walk, uint8_t byte, int32_t *symbol)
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
    switch (RpnOperandOf(byte)) {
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
