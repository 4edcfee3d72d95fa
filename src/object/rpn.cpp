#include "object/rpn.h"

namespace {

constexpr std::array<RpnOperand, 256> MakeOperands()
{
    std::array<RpnOperand, 256> of{};
    for (RpnOperand &o : of)
        o = kRpnUnknown;
    auto none = [&of](int from, int to) {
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
    return of;
}

}  // namespace

constexpr std::array<RpnOperand, 256> rpnOperands = MakeOperands();

RpnOperand RpnOperandOf(uint8_t opcode)
{
    return rpnOperands[opcode];
}

void StartRpnWalk(RpnWalk *walk)
{
    *walk = RpnWalk{0, 0, false, 0};
}
