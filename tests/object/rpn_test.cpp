// The expression walk on its own: which bytes it takes as opcodes, which
// as operands, and where it stops.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "object/rpn.h"
#include "objwriter.h"

namespace {

using testobj::Byte;
using testobj::Long;
using testobj::Str;
using testobj::SymBank;
using testobj::SymValue;

// The symbol indexes that walking expr finds, in order, and whether the
// walk had stopped by its end.
std::vector<int32_t> Walk(const std::string &expr, bool *stopped = nullptr)
{
    // Feeds the walk one byte at a time, so walk has to carry a half-read operand from call to
    // call. The loop goes on after an unknown opcode, which lets the tests show that a stopped
    // walk finds nothing more.
    RpnWalk walk;
    StartRpnWalk(&walk);
    std::vector<int32_t> found;
    for (char c : expr) {
        int32_t symbol;
        if (StepRpnWalk(&walk, static_cast<uint8_t>(c), &symbol))
            found.push_back(symbol);
    }
    if (stopped)
        *stopped = walk.stopped;
    return found;
}

// The opcodes of every revision read, with their operands; every other
// byte is unknown.
TEST(Rpn, OperandOfEveryOpcode)
{
    // Starts as all unknown; the pairs are inclusive ranges, so {0x52, 0x52} is one opcode.
    std::vector<RpnOperand> expected(256, kRpnUnknown);
    const std::pair<int, int> operators[] = {{0x00, 0x06}, {0x10, 0x13}, {0x21, 0x23}, {0x30, 0x35},
                                             {0x40, 0x42}, {0x52, 0x52}, {0x60, 0x61}, {0x70, 0x73}};
    for (auto [from, to] : operators)
        for (int op = from; op <= to; ++op)
            expected[op] = kRpnNone;
    // All three take a LONG, but only after 0x50 and 0x81 is it a symbol index; after 0x80 it is a
    // plain integer.
    for (int op : {0x50, 0x80, 0x81})
        expected[op] = kRpnLong;
    for (int op : {0x51, 0x53, 0x54})
        expected[op] = kRpnString;
    for (int op : {0x55, 0x56, 0x62})
        expected[op] = kRpnByte;
    // op is an int because a uint8_t counter would wrap from 255 to 0 and never end the loop.
    for (int op = 0; op < 256; ++op)
        EXPECT_EQ(RpnOperandOf(static_cast<uint8_t>(op)), expected[op]) << "opcode " << op;
}

TEST(Rpn, FindsTheSymbolsAnExpressionNames)
{
    struct Case {
        const char *what;
        std::string expr;
        std::vector<int32_t> found;
        bool stopped;
    };
    // Several cases use operand bytes that look like opcodes: after 0x80 the four 0x81 bytes are
    // one number, and only the SymValue(1) behind them is found. Running out of bytes inside an
    // operand is not a stop: three bytes of a LONG report no symbol and leave stopped false.
    const Case cases[] = {
        {"a symbol's value", SymValue(7), {7}, false},
        {"BANK of a symbol", SymBank(65535), {65535}, false},
        {"an index taken as it is stored", SymValue(-1) + SymValue(0x12345678), {-1, 0x12345678}, false},
        {"an integer is no symbol", Byte(0x80) + Long(0x81818181) + SymValue(1), {1}, false},
        {"a section name up to its zero", Byte(0x51) + Str("\x81\x81\x81\x81\x81") + SymValue(2), {2}, false},
        {"SIZEOF and STARTOF a section", Byte(0x53) + Str("a") + Byte(0x54) + Str("\x50") + SymValue(3), {3}, false},
        {"a section type or a bit mask is one byte", Byte(0x55) + Byte(0x81) + Byte(0x56) + Byte(0x50) +
                                                         Byte(0x62) + Byte(0x81) + SymValue(4), {4}, false},
        {"operators between", SymValue(1) + Byte(0x01) + SymValue(2) + Byte(0x30) + Byte(0x72), {1, 2}, false},
        {"an unknown opcode ends the walk", SymValue(1) + Byte(0x14) + SymValue(2), {1}, true},
        {"a LONG cut short", SymValue(1) + Byte(0x81) + Long(2).substr(0, 3), {1}, false},
        {"a string never ended", Byte(0x51) + "\x81\x02\x01\x01\x01", {}, false},
        {"nothing", "", {}, false},
    };
    for (const Case &c : cases) {
        bool stopped;
        // Walk sets stopped, so this comparison has to come before the next one.
        EXPECT_EQ(Walk(c.expr, &stopped), c.found) << c.what;
        EXPECT_EQ(stopped, c.stopped) << c.what;
    }
}

}  // namespace
