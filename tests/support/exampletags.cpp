// The tags of the example objects, read off their sources: file, line, and
// the section each symbol lies in.
#include "exampletags.h"

#include <algorithm>
#include <cstdio>
#include <set>

std::string Tag(const std::string &name, const std::string &file, int line, char kind)
{
    // In the ctags format the ;" after the line number begins a comment for vi, so the kind letter
    // can follow without disturbing the address.
    return name + "\t" + file + "\t" + std::to_string(line) + ";\"\t" + kind + "\n";
}

// big.asm: 40 sections of 75 functions, each "Func_SS_GG:" with ".ret" two
// lines below it; every section takes 301 lines from line 3.
std::string BigTags()
{
    // The text is built in sorted order and is never sorted here. A name precedes the same name
    // with ".ret" added, and the two-digit numbers make byte order agree with counting order. The
    // result has 40 * 75 * 2 = 6,000 lines.
    std::string tags;
    // "Func_39_74" takes 10 characters and a zero byte, so 16 is enough while both numbers stay at
    // two digits.
    char name[16];
    for (int s = 0; s < 40; ++s) {
        for (int g = 0; g < 75; ++g) {
            snprintf(name, sizeof name, "Func_%02d_%02d", s, g);
            // Each section is one line for its header and 75 * 4 lines of functions, hence 301.
            // Section 1, function 2 lies at 4 + 301 + 8 = 313 and its ".ret" at 315; the last
            // function, 39 and 74, lies at 12039.
            int line = 4 + 301 * s + 4 * g;
            tags += Tag(name, "big.asm", line, 'f');
            tags += Tag(std::string(name) + ".ret", "big.asm", line + 2, 'f');
        }
    }
    return tags;
}

std::vector<Example> AllExamples()
{
    // Both long names come to exactly 255 characters: 10 + 245 here and 11 + 244 for the constant.
    // Changing a prefix means changing the repeat count with it. The constant sorts first, since
    // "LO" precedes "Lo".
    const std::string longLabel = "LongLabel_" + std::string(245, 'x');
    const std::string longConst = "LONG_CONST_" + std::string(244, 'Y');
    // An entry with only two values takes macroTags from its tags, so -m is expected to change
    // nothing for it. A third value is given just for macro_rept.o and include_main.o, and it is
    // the full list, not only the additions.
    return {
        {"rom_labels.o", Tag("!0", "rom_labels.asm", 16, 'f') + Tag("Copy#2", "rom_labels.asm", 18, 'f') +
                             Tag("EntryPoint", "rom_labels.asm", 4, 'f') + Tag("FarData", "rom_labels.asm", 30, 'f') +
                             Tag("FarFunc", "rom_labels.asm", 24, 'f') +
                             Tag("FarFunc.helper", "rom_labels.asm", 27, 'f') + Tag("Main", "rom_labels.asm", 9, 'f') +
                             Tag("Main.explicit", "rom_labels.asm", 14, 'f') +
                             Tag("Main.loop", "rom_labels.asm", 11, 'f') + Tag("Read@HL", "rom_labels.asm", 20, 'f')},
        {"ram_sections.o",
         Tag("RamCode", "ram_sections.asm", 26, 'v') + Tag("RamCodeEnd", "ram_sections.asm", 29, 'f') +
             Tag("RamCodeSource", "ram_sections.asm", 24, 'f') + Tag("hFlag", "ram_sections.asm", 12, 'v') +
             Tag("oSprites", "ram_sections.asm", 21, 'v') + Tag("sSaveData", "ram_sections.asm", 18, 'v') +
             Tag("vTiles", "ram_sections.asm", 9, 'v') + Tag("wBuffer", "ram_sections.asm", 15, 'v') +
             Tag("wCounter", "ram_sections.asm", 4, 'v') + Tag("wStruct", "ram_sections.asm", 5, 'v') +
             Tag("wStruct.field", "ram_sections.asm", 6, 'v')},
        {"constants.o", Tag("GREETING", "constants.asm", 10, 'd') + Tag("OBJ_X", "constants.asm", 13, 'd') +
                            Tag("OBJ_Y", "constants.asm", 12, 'd') + Tag("SCREEN_H", "constants.asm", 5, 'd') +
                            Tag("SCREEN_W", "constants.asm", 4, 'd') + Tag("TILE_SIZE", "constants.asm", 6, 'd') +
                            Tag("_RS", "constants.asm", 13, 'd') + Tag("counter", "constants.asm", 9, 'd') +
                            Tag("my_nop", "constants.asm", 14, 'd')},
        {"imports.o", Tag("CallFar", "imports.asm", 5, 'f') + Tag("DataBlob", "imports.asm", 18, 'f') +
                          Tag("LocalNext", "imports.asm", 12, 'f')},
        // Symbols from macro invocations, REPT and FOR blocks (the loop
        // variable N included) have no tag. With -m they have: a macro's at
        // the line of its call, a repeat block's at their own line.
        {"macro_rept.o",
         Tag("After", "macro_rept.asm", 29, 'f') + Tag("Before", "macro_rept.asm", 13, 'f') +
             Tag("Middle", "macro_rept.asm", 16, 'f') + Tag("const_def", "macro_rept.asm", 8, 'd') +
             Tag("make_label", "macro_rept.asm", 3, 'd'),
         Tag("After", "macro_rept.asm", 29, 'f') + Tag("Before", "macro_rept.asm", 13, 'f') +
             Tag("ForLabel0", "macro_rept.asm", 22, 'f') + Tag("ForLabel1", "macro_rept.asm", 22, 'f') +
             Tag("FromMacro", "macro_rept.asm", 14, 'f') + Tag("Inner_u4", "macro_rept.asm", 26, 'f') +
             Tag("Inner_u5", "macro_rept.asm", 26, 'f') + Tag("MACRO_CONST", "macro_rept.asm", 15, 'd') +
             Tag("Middle", "macro_rept.asm", 16, 'f') + Tag("N", "macro_rept.asm", 23, 'd') +
             Tag("RepLabel_u1", "macro_rept.asm", 18, 'f') + Tag("RepLabel_u2", "macro_rept.asm", 18, 'f') +
             Tag("RepLabel_u3", "macro_rept.asm", 18, 'f') + Tag("const_def", "macro_rept.asm", 8, 'd') +
             Tag("make_label", "macro_rept.asm", 3, 'd')},
        // The macro of hw.inc, called at line 8, defines Start.wait_u1.
        {"include_main.o",
         Tag("Done", "include_main.asm", 11, 'f') + Tag("Start", "include_main.asm", 7, 'f') +
             Tag("UtilFunc", "include/util.inc", 2, 'f') + Tag("rLCDC", "include/hw.inc", 2, 'd') +
             Tag("rSTAT", "include/hw.inc", 3, 'd') + Tag("wait_vblank", "include/hw.inc", 4, 'd'),
         Tag("Done", "include_main.asm", 11, 'f') + Tag("Start", "include_main.asm", 7, 'f') +
             Tag("Start.wait_u1", "include_main.asm", 8, 'f') + Tag("UtilFunc", "include/util.inc", 2, 'f') +
             Tag("rLCDC", "include/hw.inc", 2, 'd') + Tag("rSTAT", "include/hw.inc", 3, 'd') +
             Tag("wait_vblank", "include/hw.inc", 4, 'd')},
        {"space_path.o",
         Tag("SPACED_CONST", "src dir/space name.asm", 5, 'd') + Tag("SpacedLabel", "src dir/space name.asm", 3, 'f')},
        {"name255.o", Tag(longConst, "name255.asm", 7, 'd') + Tag(longLabel, "name255.asm", 5, 'f') +
                          Tag("Short", "name255.asm", 8, 'f')},
        {"pair_a.o", Tag("FuncA", "pair_a.asm", 5, 'f') + Tag("Init", "pair_a.asm", 3, 'f') +
                         Tag("SHARED_VALUE", "shared.inc", 3, 'd') + Tag("shared_macro", "shared.inc", 4, 'd')},
        {"pair_b.o", Tag("FuncB", "pair_b.asm", 5, 'f') + Tag("Init", "pair_b.asm", 3, 'f') +
                         Tag("SHARED_VALUE", "shared.inc", 3, 'd') + Tag("shared_macro", "shared.inc", 4, 'd')},
        {"union.o", Tag("wUnionA", "union.asm", 4, 'v') + Tag("wUnionB", "union.asm", 6, 'v')},
        {"fragment.o", Tag("PieceOne", "fragment.asm", 4, 'f') + Tag("PieceTwo", "fragment.asm", 7, 'f')},
        {"big.o", BigTags()},
    };
}


// Text after the last newline is dropped, and an empty text gives no lines.
std::vector<std::string> SplitLines(const std::string &text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    // For "a\nb\n" the newlines are found at 1 and 3, which gives "a\n" and "b\n"; the search from
    // 4, the end of the text, then finds nothing and stops the loop.
    for (size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
        lines.push_back(text.substr(start, nl - start + 1));
    return lines;
}

// Uses tags and not macroTags, so the result holds for a run without -m.
std::string AllExamplesTags()
{
    // pair_a.o and pair_b.o both give the lines of shared.inc, SHARED_VALUE and shared_macro.
    // Being identical to the last byte, they are kept once, while the two Init lines differ in
    // their file and both stay.
    std::set<std::string> unique;
    for (const Example &ex : AllExamples())
        for (const std::string &line : SplitLines(ex.tags))
            unique.insert(line);
    std::vector<std::string> lines(unique.begin(), unique.end());
    // The key ends at the first tab, so file and line number play no part in the comparison and
    // equal names count as ties.
    auto name = [](const std::string &l) { return l.substr(0, l.find('\t')); };
    // std::set ordered pair_a's Init line before pair_b's already.
    std::stable_sort(lines.begin(), lines.end(), [&](auto &a, auto &b) { return name(a) < name(b); });
    std::string expected;
    for (auto &l : lines)
        expected += l;
    return expected;
}
