#include "lsp/text/document.h"

#include <algorithm>

namespace {

// The bytes of the UTF-8 sequence at line[at]: 1 for a byte that begins
// none or whose sequence is cut short or broken (a Latin-1 byte, say), which
// counts as one character, as clients count it.
size_t SequenceBytes(std::string_view line, size_t at)
{
    const auto c = static_cast<unsigned char>(line[at]);
    const size_t n = c >= 0xF0 && c < 0xF8 ? 4 : c >= 0xE0 && c < 0xF0 ? 3 : c >= 0xC2 && c < 0xE0 ? 2 : 1;
    if (at + n > line.size())
        return 1;
    for (size_t k = 1; k < n; ++k)
        if ((static_cast<unsigned char>(line[at + k]) & 0xC0) != 0x80)
            return 1;
    return n;
}

}  // namespace

std::vector<size_t> LineStarts(std::string_view text)
{
    std::vector<size_t> starts = {0};
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            ++i;
        if (text[i] == '\n' || text[i] == '\r')
            starts.push_back(i + 1);
    }
    return starts;
}

std::string_view TextLine(std::string_view text, const std::vector<size_t> &starts, size_t line)
{
    if (line >= starts.size())
        return {};
    size_t start = starts[line];
    size_t end = line + 1 < starts.size() ? starts[line + 1] : text.size();
    // The line end: \n, \r\n or \r (only the last line has none).
    if (end > start && line + 1 < starts.size() && text[end - 1] == '\n')
        --end;
    if (end > start && line + 1 < starts.size() && text[end - 1] == '\r')
        --end;
    return text.substr(start, end - start);
}

std::string_view LineText(const Document &doc, size_t line)
{
    return TextLine(doc.text, doc.lineStarts, line);
}

size_t ByteColumn(std::string_view line, uint32_t character, bool utf8)
{
    if (utf8)
        return std::min<size_t>(character, line.size());
    size_t at = 0;
    uint32_t units = 0;
    while (units < character && at < line.size()) {
        size_t n = SequenceBytes(line, at);
        // Outside the Basic Multilingual Plane: two UTF-16 units.
        units += n == 4 ? 2 : 1;
        at += n;
    }
    return std::min(at, line.size());
}

bool IsUtf8(std::string_view line)
{
    for (size_t at = 0; at < line.size();) {
        const size_t n = SequenceBytes(line, at);
        if (n == 1 && static_cast<unsigned char>(line[at]) >= 0x80)
            return false;
        at += n;
    }
    return true;
}

uint32_t CharacterOf(std::string_view line, size_t column, bool utf8)
{
    if (utf8)
        return static_cast<uint32_t>(column);
    uint32_t units = 0;
    for (size_t at = 0; at < column && at < line.size();) {
        size_t n = SequenceBytes(line, at);
        units += n == 4 ? 2 : 1;
        at += n;
    }
    return units;
}
