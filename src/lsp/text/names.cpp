#include "lsp/text/names.h"

#include <algorithm>
#include <unordered_set>

#include "common/ascii.h"

bool IsNameChar(char c)
{
    return IsAsciiLetter(c) || (c >= '0' && c <= '9') || c == '_' || c == '.' || c == '#' || c == '@' || c == '$';
}

bool NameAt(std::string_view line, size_t column, size_t *start, size_t *end)
{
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
    return name.size() >= 2 && name[0] == '.' && name.find('.', 1) == std::string::npos;
}

size_t ScopeDot(const std::string &name)
{
    const size_t dot = name.find('.');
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
    while (i < line.size() && IsNameChar(line[i]) && line[i] != '.')
        ++i;
    if (i >= line.size() || line[i] != ':')
        return "";
    return std::string(line.substr(start, i - start));
}

std::string CodeOf(std::string_view line, bool *inComment, std::string *comments)
{
    std::string code(line);
    if (comments)
        comments->assign(line.size(), ' ');
    auto comment = [&](size_t from, size_t to) {
        for (size_t k = from; comments && k < to; ++k)
            (*comments)[k] = line[k];
    };
    bool inString = false;
    for (size_t i = 0; i < code.size(); ++i) {
        const bool pair = i + 1 < code.size();
        if (*inComment) {
            if (code[i] == '*' && pair && code[i + 1] == '/') {
                code[i + 1] = ' ';
                *inComment = false;
            } else {
                comment(i, i + 1);
            }
            code[i] = ' ';
        } else if (inString) {
            if (code[i] == '"') {
                inString = false;
                continue;
            }
            if (code[i] == '\\' && pair)
                code[i++] = ' ';
            code[i] = ' ';
        } else if (code[i] == '"') {
            inString = true;
        } else if (code[i] == ';') {
            comment(i, code.size());
            code.resize(i);
        } else if (code[i] == '/' && pair && code[i + 1] == '*') {
            code[i] = code[i + 1] = ' ';
            ++i;
            *inComment = true;
        }
    }
    return code;
}

namespace {

// The same in upper case: directives are spelt in any case.
std::string KeywordOf(std::string_view code)
{
    std::string word = WordOf(code);
    for (char &c : word)
        c = UpperAscii(c);
    return word;
}

}  // namespace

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
        i = code.find_first_not_of(" \t:", end);
        if (i == std::string_view::npos)
            return "";
        for (end = i; end < code.size() && IsNameChar(code[end]);)
            ++end;
    }
    return std::string(code.substr(i, end - i));
}

const std::string &ReadScopeLine(ScopeReader *r, std::string_view text, size_t line, const LabelLines &made,
                                 std::string *code, std::string *comments)
{
    static const std::string kNone;
    *code = CodeOf(text, &r->inComment, comments);
    const std::string keyword = KeywordOf(*code);
    // A macro's body is assembled where it is called, not here; its own
    // line (MACRO name, or Name: MACRO) defines no label.
    r->inBody = r->inMacro;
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
    if (keyword == "LOAD" && !r->inLoad) {
        r->beforeLoad = r->scope;
        r->inLoad = true;
    } else if (keyword == "ENDL" && r->inLoad) {
        r->scope = r->beforeLoad;
        r->inLoad = false;
    }
    return r->scope;
}
