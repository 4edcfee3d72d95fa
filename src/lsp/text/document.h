// The text of a document: its bytes and where its lines start (a line ends
// at \n, \r\n or a lone \r, as the assembler reads it), and positions in
// it in UTF-16 code units or in bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct Document {
    std::string path;  // normal, "" for a URI that is not a file
    std::string text;
    std::vector<size_t> lineStarts;
    uint64_t version = 0;  // a new number each time its text is set
    int64_t clientVersion = 0;  // the client's number of that text
};

// The text of a document's line (from 0), without its line end.
std::string_view LineText(const Document &doc, size_t line);

// Splits text into lines as a document holds them: a line ends at \n,
// \r\n or a lone \r.
std::vector<size_t> LineStarts(std::string_view text);

// Line (from 0) of text, split by LineStarts into starts, without its
// line end.
std::string_view TextLine(std::string_view text, const std::vector<size_t> &starts, size_t line);

// The byte offset in line of a position's character; one beyond the
// line's end is its end.
size_t ByteColumn(std::string_view line, uint32_t character, bool utf8);

// How far from a line that the tags name a text is searched for what
// moved: a definition that lines put in or taken out above it moved.
constexpr uint32_t kNearbyLines = 500;

// The nearest line to line, within kNearbyLines on either side (at one
// distance, the one below first), for which holds(l) is true; none when
// there is none.
template <class Holds>
std::optional<uint32_t> NearestLine(uint32_t line, Holds holds)
{
    for (uint32_t d = 0; d <= kNearbyLines; ++d) {
        if (holds(line + d))
            return line + d;
        if (d > 0 && d <= line && holds(line - d))
            return line - d;
    }
    return std::nullopt;
}

// Whether every byte of line belongs to a whole UTF-8 sequence: in a line
// that is not, a client may count the characters after a stray byte
// otherwise than the engine does.
bool IsUtf8(std::string_view line);

// The position's character of a byte offset in line.
uint32_t CharacterOf(std::string_view line, size_t column, bool utf8);
