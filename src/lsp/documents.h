// The documents that the client has open, with the text it sent (full
// sync): scopes and the names under the cursor come from there, not from
// the disk. Positions are in UTF-16 code units, or in bytes when the
// client and server agreed on UTF-8.
#pragma once

#include <cstddef>
#include <cstdint>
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

// Sets the text of the document at uri (opened or changed), with the
// client's version number.
void SetDocument(const std::string &uri, std::string text, int64_t clientVersion = 0);
void CloseDocument(const std::string &uri);
// The open document at uri, or none.
const Document *FindDocument(const std::string &uri);
// The open document of the file at path (normal), or none: the client may
// spell a file's URI otherwise than the server does.
const Document *FindDocumentAt(const std::string &path);
// Every open document is forgotten.
void ClearDocuments();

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

// The position's character of a byte offset in line.
uint32_t CharacterOf(std::string_view line, size_t column, bool utf8);
