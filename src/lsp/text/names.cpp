/*
 * Turns RGBDS source lines into plain code and follows the scope that local names hang on. CodeOf
 * does the groundwork: it blanks comments and string data in place, so a column in its result is
 * the same column in the line, and the word, label and include readers work on that result. What
 * stays open at a line's end is kept in the caller's CodeState or ScopeReader, so a text has to be
 * read from its first line, in order, with one such object. The name helpers at the top keep no
 * state.
 */
#include "lsp/text/names.h"

#include <algorithm>
#include <unordered_set>

#include "common/ascii.h"

bool IsNameChar(char c)
{
    // The dot counts, so Main.loop is read as one name and callers split it where they need to.
    return IsAsciiLetter(c) || (c >= '0' && c <= '9') || c == '_' || c == '.' || c == '#' || c == '@' || c == '$';
}

bool NameAt(std::string_view line, size_t column, size_t *start, size_t *end)
{
    // A cursor on a blank or at the line's end still takes the name it touches on its left: in "ld
    // a", column 2 steps back to 1 and gives [0, 2). A column beyond the line's end finds nothing.
    if (column >= line.size() || !IsNameChar(line[column])) {
        if (column == 0 || column > line.size() || !IsNameChar(line[column - 1]))
            return false;
        --column;
    }
    *start = column;
    while (*start > 0 && IsNameChar(line[*start - 1]))
        --*start;
    *end = column + 1;
    while (*end < line.size() && IsNameChar(line[*end]))
        ++*end;
    return true;
}

bool NextName(std::string_view text, size_t from, size_t *start, size_t *end)
{
    while (from < text.size() && !IsNameChar(text[from]))
        ++from;
    if (from >= text.size())
        return false;
    *start = *end = from;
    while (*end < text.size() && IsNameChar(text[*end]))
        ++*end;
    return true;
}

bool IsLocalReference(const std::string &name)
{
    // The search from 1 skips the leading dot, so .loop passes while a lone dot and .a.b do not.
    return name.size() >= 2 && name[0] == '.' && name.find('.', 1) == std::string::npos;
}

size_t ScopeDot(const std::string &name)
{
    const size_t dot = name.find('.');
    // Main.loop gives 4. A dot at 0 has no scope before it and is answered like a name without a
    // dot.
    return dot == 0 ? std::string::npos : dot;
}

std::string GlobalLabelOf(std::string_view line)
{
    size_t i = 0;
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
        ++i;
    const size_t start = i;
    if (i >= line.size() || !(IsAsciiLetter(line[i]) || line[i] == '_'))
        return "";
    // Stopping at a dot makes Main.loop: fail the colon test below, so a local label is never
    // taken for a global one. For Name:: the first colon is enough.
    while (i < line.size() && IsNameChar(line[i]) && line[i] != '.')
        ++i;
    if (i >= line.size() || line[i] != ':')
        return "";
    return std::string(line.substr(start, i - start));
}

namespace {

// Whether the last word of code before at is EQUS: the string there is the
// body of a string constant, which the assembler reads as code where it is
// used.
bool AfterEqus(const std::string &code, size_t at)
{
    // Blanks before the quote are passed, then the word is measured backwards. The length test
    // makes it a whole word: MYEQUS has six characters and fails.
    size_t end = at;
    while (end > 0 && (code[end - 1] == ' ' || code[end - 1] == '\t'))
        --end;
    size_t start = end;
    while (start > 0 && IsNameChar(code[start - 1]))
        --start;
    return end - start == 4 && UpperAscii(code.substr(start, 4)) == "EQUS";
}

}  // namespace

std::string CodeOf(std::string_view line, bool *inComment, std::string *comments)
{
    // Just the block comment is carried in and out here; a """ string left open at the line's end
    // is forgotten.
    CodeState state;
    state.inComment = *inComment;
    std::string code = CodeOf(line, &state, comments);
    *inComment = state.inComment;
    return code;
}

std::string CodeOf(std::string_view line)
{
    CodeState state;
    return CodeOf(line, &state);
}

std::string IncludedFile(std::string_view line, CodeState *state)
{
    // The line is read before its keyword is tested, so *state moves on for lines that are no
    // INCLUDE too. Skipping such lines in the caller would lose an open comment or string.
    const std::string code = CodeOf(line, state);
    if (KeywordOf(code) != "INCLUDE")
        return "";
    // The code keeps the string's quotes where the line has them.
    const size_t open = code.find('"'), close = open == std::string::npos ? open : code.find('"', open + 1);
    if (close == std::string::npos)
        return "";
    // The name is cut from line, since code has it blanked; the columns agree. For INCLUDE "a.inc"
    // the quotes are at 8 and 14, which gives five characters from 9.
    return std::string(line.substr(open + 1, close - open - 1));
}

std::string CodeOf(std::string_view line, CodeState *state, std::string *comments)
{
    // Characters are overwritten with blanks and not removed, which keeps columns equal to the
    // line's. Just a ; comment shortens the result.
    std::string code(line);
    if (comments)
        comments->assign(line.size(), ' ');
    auto comment = [&](size_t from, size_t to) {
        for (size_t k = from; comments && k < to; ++k)
            (*comments)[k] = line[k];
    };
    // The string the scan is in: none, "..." or """...""" (carried to the
    // next line), raw or not, an EQUS body or data.
    enum class In { kCode, kString, kLong } in = state->inLong ? In::kLong : In::kCode;
    // These two matter while a string is open; each opening quote sets them afresh.
    bool raw = state->longRaw, asCode = state->longCode;
    const size_t n = code.size();
    for (size_t i = 0; i < n; ++i) {
        const bool pair = i + 1 < n;
        if (state->inComment) {
            if (code[i] == '*' && pair && code[i + 1] == '/') {
                code[i + 1] = ' ';
                state->inComment = false;
            } else {
                comment(i, i + 1);
            }
            code[i] = ' ';
        } else if (in != In::kCode) {
            // Within """ a single quote is data, and it takes three in a row to close.
            const bool closes = in == In::kLong ? line.compare(i, 3, "\"\"\"") == 0 : code[i] == '"';
            if (closes) {
                i += in == In::kLong ? 2 : 0;
                in = In::kCode;
            } else if (code[i] == '\\' && !raw && pair) {
                // Both characters go at once, so an escaped quote does not close the string. This
                // holds in an EQUS body as well.
                code[i] = code[i + 1] = ' ';
                ++i;
            } else if (!asCode && !raw && code[i] == '{') {
                // An interpolation: the symbol after its format is code.
                const size_t close = line.find('}', i);
                const size_t end = close == std::string_view::npos ? n : close;
                const size_t colon = line.rfind(':', end);
                // In {d:NAME} the blanks cover "{d:" and the closing brace, and NAME stays. A
                // colon before the brace does not count, so {NAME} loses its braces alone. Without
                // a closing brace, the rest of the line is kept as the symbol.
                const size_t from = colon != std::string_view::npos && colon > i ? colon + 1 : i + 1;
                for (size_t k = i; k < from; ++k)
                    code[k] = ' ';
                if (close != std::string_view::npos)
                    code[close] = ' ';
                i = end;
            } else if (!asCode) {
                code[i] = ' ';
            }
        } else if (code[i] == '"') {
            // The # must touch the quote. It stays in the code, as the quotes do.
            raw = i > 0 && code[i - 1] == '#';
            asCode = !raw && AfterEqus(code, i);
            if (line.compare(i, 3, "\"\"\"") == 0) {
                in = In::kLong;
                i += 2;
            } else {
                in = In::kString;
            }
        } else if (const size_t close = code[i] != '\'' ? 0
                                        : i + 3 < n && code[i + 1] == '\\' && code[i + 3] == '\'' ? i + 3
                                        : i + 2 < n && code[i + 2] == '\'' ? i + 2
                                                                            : 0;
                   close) {
            // A character literal, '"' among them: its character is data.
            for (size_t k = i + 1; k < close; ++k)
                code[k] = ' ';
            // Going straight to the closing quote keeps the one in '"' from opening a string. An
            // apostrophe with no partner two or three characters on gives 0 and stays ordinary
            // code.
            i = close;
        } else if (code[i] == ';') {
            comment(i, n);
            code.resize(i);
            break;
        } else if (code[i] == '/' && pair && code[i + 1] == '*') {
            code[i] = code[i + 1] = ' ';
            ++i;
            state->inComment = true;
        }
    }
    // A """ string alone goes on to the next line; one opened by a single quote ends with its
    // line, closed or not.
    state->inLong = in == In::kLong;
    state->longRaw = state->inLong && raw;
    state->longCode = state->inLong && asCode;
    return code;
}

// The same in upper case: directives are spelt in any case.
std::string KeywordOf(std::string_view code)
{
    return UpperAscii(WordOf(code));
}


// The first word of code after its label (Name:, Name::, .local: or
// Name.local:), as written.
std::string WordOf(std::string_view code)
{
    size_t i = code.find_first_not_of(" \t");
    if (i == std::string_view::npos)
        return "";
    size_t end = i;
    while (end < code.size() && IsNameChar(code[end]))
        ++end;
    if (end < code.size() && code[end] == ':') {
        // Skipping colons along with blanks handles Name: and Name:: alike, so "Main:: ld a, b"
        // gives ld. A label with nothing after it gives "".
        i = code.find_first_not_of(" \t:", end);
        if (i == std::string_view::npos)
            return "";
        for (end = i; end < code.size() && IsNameChar(code[end]);)
            ++end;
    }
    return std::string(code.substr(i, end - i));
}

// The result refers to the reader's own scope, or to a constant empty string in a macro's body, so
// it holds until the next call with that reader; copy it to keep it longer.
const std::string &ReadScopeLine(ScopeReader *r, std::string_view text, size_t line, const LabelLines &made,
                                 std::string *code, std::string *comments)
{
    static const std::string kNone;
    *code = CodeOf(text, &r->code, comments);
    const std::string keyword = KeywordOf(*code);
    // A macro's body is assembled where it is called, not here; its own
    // line (MACRO name, or Name: MACRO) defines no label.
    r->inBody = r->inMacro;
    // inBody is taken before this line's keyword is looked at, so the MACRO line counts as outside
    // the body and the ENDM line as inside. The scope from before the macro is untouched and is in
    // force again after ENDM.
    if (r->inBody) {
        r->inMacro = keyword != "ENDM";
        return kNone;
    }
    if (keyword == "MACRO") {
        r->inMacro = true;
        return r->scope;
    }
    if (std::string label = GlobalLabelOf(*code); !label.empty())
        r->scope = label;
    // A macro call that made a label opens its scope, as the label it
    // expands to does.
    if (auto at = made.find(line); at != made.end())
        r->scope = at->second;
    // There is one saved scope, so a LOAD inside an open one does not overwrite it. A label on the
    // LOAD line has been set by now and is saved with it.
    if (keyword == "LOAD" && !r->inLoad) {
        r->beforeLoad = r->scope;
        r->inLoad = true;
    } else if (keyword == "ENDL" && r->inLoad) {
        r->scope = r->beforeLoad;
        r->inLoad = false;
    } else if (keyword == "SECTION" || keyword == "ENDSECTION") {
        // A section begins with no label in force.
        r->scope.clear();
        // Set although the scope is empty, so that a caller does not fall back to the including
        // file's label after a SECTION.
        r->scoped = true;
    } else if (keyword == "PUSHS") {
        r->pushed.push_back(r->scope);
    } else if (keyword == "POPS" && !r->pushed.empty()) {
        // A POPS with nothing saved leaves the scope alone.
        r->scope = r->pushed.back();
        r->pushed.pop_back();
    }
    // A fragment literal's [[ saves the scope, and its ]] puts it back.
    for (size_t at = code->find_first_of("[]"); at != std::string::npos && at + 1 < code->size();
         at = code->find_first_of("[]", at + 1)) {
        if ((*code)[at] == '[' && (*code)[at + 1] == '[') {
            r->fragments.push_back(r->scope);
            // The second bracket is passed too, so [[[[ counts as two openings and not three.
            ++at;
        } else if ((*code)[at] == ']' && (*code)[at + 1] == ']' && !r->fragments.empty()) {
            r->scope = r->fragments.back();
            r->fragments.pop_back();
            ++at;
        }
    }
    // Once set this stays set, even when the scope becomes empty again.
    r->scoped = r->scoped || !r->scope.empty();
    return r->scope;
}
