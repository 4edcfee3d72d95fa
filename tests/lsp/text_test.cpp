// The engine's text layer on its own, without a tags file or a client: the
// names of a line, its code and comments, the scope reader, new names, and
// a document's lines and columns.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lsp/text/document.h"
#include "lsp/text/names.h"
#include "lsp/text/newname.h"
#include "lsp/text/textrefs.h"

namespace {

// The whole name at a column, "" for none.
std::string NameAtColumn(const std::string &line, size_t column)
{
    // NameAt fills these two only when it returns true, so the line below reads them only in the
    // branch where it succeeded. The end is one past the name's last byte, which makes end - start
    // its length.
    size_t start, end;
    return NameAt(line, column, &start, &end) ? line.substr(start, end - start) : "";
}

// A column may equal the line's length. "    jp Main" is 11 bytes long, and column 11 still gives
// Main because the name touches that place. In "    jp Main " column 12 touches only the blank, so
// there is no name.
TEST(Names, WholeNamesAtEveryKindOfColumn)
{
    struct {
        const char *line;
        size_t column;
        const char *name;
    } cases[] = {
        {"    jp Copy#2", 8, "Copy#2"},
        {"    jp Copy#2", 12, "Copy#2"},             // on the #
        {"    ld a, [Read@HL]", 16, "Read@HL"},      // after the @
        {"    jr nz, .loop", 11, ".loop"},           // on the dot
        {"    jp Main.loop", 12, "Main.loop"},       // on the local part
        {"    jp Money$", 11, "Money$"},             // $ in a name
        {"    jp Main", 11, "Main"},                 // just past its end
        {"    jp Main ", 12, ""},                    // a blank after it
        {"Start:", 0, "Start"},
        {"    call Func ; a call", 16, "a"},         // names in comments too
        {"", 0, ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(NameAtColumn(c.line, c.column), c.name) << c.line << " at " << c.column;
    // The literal is wrapped in a std::string so that the loop stops at the last character. A
    // range-for over the bare literal would also visit its closing zero byte.
    for (char ch : std::string("AZaz09_#@$."))
        EXPECT_TRUE(IsNameChar(ch)) << ch;
    for (char ch : std::string(" \t,;:[]()+-*/\"'"))
        EXPECT_FALSE(IsNameChar(ch)) << ch;
}

// A local reference starts with its only dot, so ".a.b" is none, and neither is "Main.loop", which
// names its scope itself.
TEST(Names, ScopesOfNamesAndLabelsOfLines)
{
    EXPECT_TRUE(IsLocalReference(".loop"));
    EXPECT_FALSE(IsLocalReference("Main.loop"));
    EXPECT_FALSE(IsLocalReference("Main"));
    EXPECT_FALSE(IsLocalReference(".a.b"));
    // The result is the dot's index and so also the length of the scope before it: 4 for "Main". A
    // leading dot has no scope before it and gives npos, as a name without a dot does.
    EXPECT_EQ(ScopeDot("Main.loop"), 4u);
    EXPECT_EQ(ScopeDot(".loop"), std::string::npos);
    EXPECT_EQ(ScopeDot("Main"), std::string::npos);
    // An indented label counts when its colon follows, while an instruction or a local label gives
    // "". "Name: MACRO" gives a name here, though the scope reader opens no scope for such a line.
    struct {
        const char *line, *label;
    } labels[] = {
        {"Main:", "Main"},      {"Main::", "Main"},     {"  Indented:", "Indented"}, {"Main.local:", ""},
        {".local:", ""},        {"    jp Main", ""},    {"Name: MACRO", "Name"},     {"Money$:", "Money$"},
    };
    for (const auto &l : labels)
        EXPECT_EQ(GlobalLabelOf(l.line), l.label) << l.line;
}

// Code and comments come back as two texts that keep the line's columns: what belongs to the other
// one is replaced by blanks, not removed. In the first case the code stops at column 12, and the
// comment text starts with 12 blanks so that its semicolon stays at column 12. A column found in
// either text is therefore valid in the line itself.
TEST(Names, CodeAndCommentsOfALine)
{
    struct {
        const char *line;
        bool inCommentBefore;
        const char *code, *comments;
        bool inCommentAfter;
    } cases[] = {
        {"    jp Main ; to Main", false, "    jp Main ", "            ; to Main", false},
        {"    db \"jp Main\", 0", false, "    db \"       \", 0", "                   ", false},
        {"    db \"a\\\"b\" ; c", false, "    db \"    \" ", "              ; c", false},
        {"    /* Wait: */ jp Main", false, "                jp Main", "       Wait:           ", false},
        {"Wait: /* a block", false, "Wait:           ", "         a block", true},
        {"  still */ Main:", true, "           Main:", "  still         ", false},
        {"  all in the block", true, "                  ", "  all in the block", true},
    };
    for (const auto &c : cases) {
        // CodeOf reads this flag as the state before the line and overwrites it with the state
        // after it, so it needs a variable of its own beside the const case.
        bool inComment = c.inCommentBefore;
        std::string comments;
        EXPECT_EQ(CodeOf(c.line, &inComment, &comments), c.code) << c.line;
        EXPECT_EQ(comments, c.comments) << c.line;
        EXPECT_EQ(inComment, c.inCommentAfter) << c.line;
    }
}

// The strings of RGBDS: what in them is data (blanked) and what is code
// (an interpolation's symbol, an EQUS body), read line after line.
TEST(Names, TheCodeInStrings)
{
    // Blanking keeps the width here too. In "{d:NUM_LEVELS} of {NUM_LEVELS}" the brace, the d and
    // the colon become three blanks, and the "} of {" between the symbols becomes six. A quote in
    // a character literal is blanked as well, so that it cannot be taken for the start of a
    // string.
    struct {
        const char *what;
        std::vector<std::string> lines, code;
    } cases[] = {
        {"an interpolation's symbol, after its format or alone",
         {"    db \"{d:NUM_LEVELS} of {NUM_LEVELS}\""},
         {"    db \"   NUM_LEVELS      NUM_LEVELS \""}},
        {"an escaped brace is data, and so is a raw string's",
         {"    db \"\\{NAME}\", #\"{NAME}\""},
         {"    db \"       \", #\"      \""}},
        {"an EQUS body is code, in the old form too",
         {"DEF tiles EQUS \"* TILE_SIZE\"", "callba equs \"farcall\""},
         {"DEF tiles EQUS \"* TILE_SIZE\"", "callba equs \"farcall\""}},
        {"a raw string ends at its quote: no escapes",
         {"    db #\"\\\", Main"},
         {"    db #\" \", Main"}},
        {"a character literal of a quote",
         {"    cp '\"' ; Main", "    ld a, '\\'' + Main"},
         {"    cp ' ' ", "    ld a, '  ' + Main"}},
        {"a string of three quotes goes on over lines",
         {"    db \"\"\"first", "second Main", "end\"\"\", Main"},
         {"    db \"\"\"     ", "           ", "   \"\"\", Main"}},
        {"an EQUS body of three quotes, over lines",
         {"DEF body EQUS \"\"\"", "    call Main", "\"\"\""},
         {"DEF body EQUS \"\"\"", "    call Main", "\"\"\""}},
    };
    for (const auto &c : cases) {
        // One state serves all lines of a case and must outlive the inner loop. With a new one per
        // line, "second Main" would be read as code, although the three quotes before it are still
        // open.
        CodeState state;
        std::vector<std::string> code;
        for (const std::string &line : c.lines)
            code.push_back(CodeOf(line, &state));
        EXPECT_EQ(code, c.code) << c.what;
        // A string still open after the last line would turn the code of the lines that follow
        // into data, so each case must end with its strings closed.
        EXPECT_FALSE(state.inLong) << c.what;
    }
}

// The scope of each line of a text, as ReadScopeLine reads them in turn.
std::vector<std::string> Scopes(const std::vector<std::string> &lines, const LabelLines &made = {})
{
    // The reader carries the scope, and what was saved of it, from one line to the next, so the
    // lines must be given in order and each text needs a new reader.
    ScopeReader reader;
    std::vector<std::string> scopes;
    std::string code;
    for (size_t i = 0; i < lines.size(); ++i)
        scopes.push_back(ReadScopeLine(&reader, lines[i], i, made, &code));
    return scopes;
}

TEST(ScopeReader, EachRuleOfTheAssembler)
{
    // In the first case the scope is Main up to PUSHS, empty from SECTION on, wVar after its
    // label, and Main again on the POPS line itself. A macro's opening line still has the scope
    // around it, its body and ENDM have none, and the line after ENDM has the old scope back.
    struct {
        const char *what;
        std::vector<std::string> lines;
        std::vector<std::string> scopes;
        // Labels that the text does not show, by line: {1, "Made"} says that the macro call on the
        // second line makes the label Made.
        LabelLines made;
    } cases[] = {
        {"PUSHS saves the scope, a SECTION leaves none, POPS puts it back",
         {"Main:", "    PUSHS", "SECTION \"V\", WRAM0", ".nowhere", "wVar: ds 1", "    POPS", "    jr .x"},
         {"Main", "Main", "", "", "wVar", "Main", "Main"},
         {}},
        {"ENDSECTION leaves none, in any case",
         {"Main:", "endsection", "    jr .x"},
         {"Main", "", ""},
         {}},
        {"a fragment literal's ]] puts back the scope before its [[",
         {"Main:", "    ld hl, [[", "Frag:", "    db 1", "    ]]", "    jr .x", "    dw [[ db 2 ]], .x"},
         {"Main", "Main", "Frag", "Frag", "Main", "Main", "Main"},
         {}},
        {"a global label opens a scope, a local one does not",
         {"Main:", ".loop", "Main.other:", "    jr .loop"},
         {"Main", "Main", "Main", "Main"},
         {}},
        {"a label in a block comment opens none",
         {"Main:", "/* Wait:", "Wait: */", "    jr .loop"},
         {"Main", "Main", "Main", "Main"},
         {}},
        {"a macro's body opens none, and has none",
         {"Main:", "MACRO wait", "InBody:", "    jr .loop", "ENDM", "    jr .loop"},
         {"Main", "Main", "", "", "", "Main"},
         {}},
        {"Name: MACRO, the old syntax",
         {"Main:", "Old: MACRO", "InBody:", "ENDM", "    jr .loop"},
         {"Main", "Main", "", "", "Main"},
         {}},
        {"a macro call where the tags put a label opens its scope",
         {"Main:", "    make_label Made", "    jr .inner"},
         {"Main", "Made", "Made"},
         {{1, "Made"}}},
        {"ENDL puts back the scope before LOAD",
         {"Code:", "    LOAD \"RAM\", WRAM0", "Ram:", "    ENDL", ".End:"},
         {"Code", "Code", "Ram", "Code", "Code"},
         {}},
        {"no label yet: no scope",
         {".loop", "    jr .loop"},
         {"", ""},
         {}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Scopes(c.lines, c.made), c.scopes) << c.what;
}

TEST(WrittenNames, LocalsUnderTheirScopeAndOnlyInCode)
{
    Document doc;
    doc.text = "Main:\n.loop\n    jr .loop ; .loop again\n    db \"Main\"\n    jp Main.loop\nMACRO m\n    jr .loop\nENDM\n";
    // The line starts are offsets into this very text, so they are computed after it is set and
    // would have to be computed again if it changed.
    doc.lineStarts = LineStarts(doc.text);
    std::vector<std::string> found;
    ForEachName(doc, {}, "", [&](const NameSite &s) {
        found.push_back(std::to_string(s.line) + ":" + s.name + (s.inComment ? " (comment)" : ""));
    });
    EXPECT_EQ(found, (std::vector<std::string>{"0:Main", "1:Main.loop", "2:jr", "2:Main.loop", "3:db", "4:jp",
                                               "4:Main.loop", "5:MACRO", "5:m", "6:jr", "7:ENDM"}));
    // With comments, for a rename: the comment's .loop too.
    found.clear();
    ForEachName(
        doc, {}, "",
        [&](const NameSite &s) {
            // The code's names are handed over in this mode too, so they are filtered out here.
            // The comment's .loop gets the scope of its line, just as one in code does.
            if (s.inComment)
                found.push_back(std::to_string(s.line) + ":" + s.name);
        },
        true);
    EXPECT_EQ(found, (std::vector<std::string>{"2:Main.loop", "2:again"}));
}

// NewNameFault returns the reason for a refusal, or an empty string when the name will do. An
// empty scope stands for a global name. In scope Main a local may be written .finish or
// Main.finish, but it can neither move to Other nor lose its dot.
TEST(NewNames, WhatANameMayBecome)
{
    struct {
        const char *newName, *scope;
        bool accepted;
    } cases[] = {
        {"Player_Step", "", true},  {"Copy#2", "", true},     {"Read@HL", "", true},  {"Money$", "", true},
        {"_private", "", true},     {"2nd", "", false},       {"with space", "", false}, {"", "", false},
        {"LD", "", false},          {"ld", "", false},        {"Section", "", false}, {"__LINE__", "", false},
        {"__SCOPE__", "", false},
        {"__line__", "", true},     {".finish", "Main", true}, {"Main.finish", "Main", true},
        {"Other.finish", "Main", false}, {"finish", "Main", false}, {".a.b", "Main", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(NewNameFault(c.newName, c.scope).empty(), c.accepted)
            << c.newName << " for a name of scope '" << c.scope << "': " << NewNameFault(c.newName, c.scope);
    // Instruction names are reserved in upper and lower case alike, but names such as _NARG only
    // as spelled, which is why __line__ is accepted above while __LINE__ is not.
    EXPECT_TRUE(IsReservedName("RLCA") && IsReservedName("rlca") && IsReservedName("_NARG"));
    EXPECT_FALSE(IsReservedName("_narg"));
}

TEST(Document, LinesEndAtLfCrLfAndALoneCr)
{
    // The lines start at bytes 0, 2, 5 and 7. CR LF is one line end, so no empty line appears
    // between b and c.
    const std::string text = "a\nb\r\nc\rd";
    const std::vector<size_t> starts = LineStarts(text);
    // This must stop the test when it fails, because the loop below relies on there being four
    // starts.
    ASSERT_EQ(starts.size(), 4u);
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(TextLine(text, starts, i), std::string(1, "abcd"[i]));
    // An index past the last line gives an empty line. An empty text still has one line, and a
    // text that ends in a line end has an empty last one.
    EXPECT_EQ(TextLine(text, starts, 4), "");
    EXPECT_EQ(LineStarts("").size(), 1u);
    EXPECT_EQ(LineStarts("x\n").size(), 2u);
}

TEST(Document, ColumnsInUtf16AndUtf8)
{
    // e with an acute accent (2 bytes), a CJK character (3), an emoji (4
    // bytes, 2 UTF-16 units), then a name.
    const std::string line = "\xc3\xa9\xe4\xb8\xad\xf0\x9f\x98\x80 Main";
    // The characters start at bytes 0, 2 and 5, the blank is byte 9 and Main is bytes 10 to 13.
    // The emoji takes units 2 and 3, so the blank is unit 4 and Main starts at unit 5. Character
    // 99 is past the end and is held to the line's length, 14.
    struct {
        uint32_t character;
        size_t utf16Byte;
    } cases[] = {{0, 0}, {1, 2}, {2, 5}, {4, 9}, {5, 10}, {9, 14}, {99, 14}};
    for (const auto &c : cases) {
        EXPECT_EQ(ByteColumn(line, c.character, false), c.utf16Byte) << c.character;
        // The way back is checked only inside the line: characters 9 and 99 both give byte 14,
        // which cannot lead back to both.
        if (c.utf16Byte < line.size()) {
            EXPECT_EQ(CharacterOf(line, c.utf16Byte, false), c.character) << c.character;
        }
    }
    // With true as the last argument the columns are counted in UTF-8 bytes, so they pass through
    // unchanged in both directions.
    EXPECT_EQ(ByteColumn(line, 10, true), 10u);
    EXPECT_EQ(CharacterOf(line, 10, true), 10u);
    // Bytes of no valid sequence (Latin-1's e acute, which rgbasm takes in a
    // comment; a lead byte cut short) count one unit each, as clients count
    // them: the name after them keeps its column.
    struct {
        const char *line;
        uint32_t nameCharacter;
        size_t nameByte;
    } invalid[] = {
        {"; caf\xe9 Main", 7, 7},
        {"\xe9\xe9 Main", 3, 3},
        {"\xc3 Main", 2, 2},
        {"\xe4\xb8 Main", 3, 3},
        {"\xf0\x9f\x98 Main", 4, 4},
        {"\xc0\x80 Main", 3, 3},  // an overlong form is no sequence
    };
    // Both numbers of a row are equal because each byte before the name counts as one unit: after
    // the three bytes of the cut emoji and a blank, Main is at 4 either way.
    for (const auto &c : invalid) {
        EXPECT_EQ(ByteColumn(c.line, c.nameCharacter, false), c.nameByte) << c.line;
        EXPECT_EQ(CharacterOf(c.line, c.nameByte, false), c.nameCharacter) << c.line;
    }
}

}  // namespace
