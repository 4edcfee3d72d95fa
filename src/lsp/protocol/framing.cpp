/*
 * Reads and writes length-prefixed messages on C streams. ReadFrame gathers header lines until an
 * empty one, noting what was wrong instead of stopping at once, and only then decides between a
 * message, a bad header and the end. That order matters: whenever a usable length was found, the
 * body is consumed too, so the next call starts at the next header.
 */
#include "lsp/protocol/framing.h"

#include <cstdint>
#include <cstring>

#include "common/ascii.h"

namespace {

// A header line longer than this is not one.
constexpr size_t kMaxHeaderLine = 4096;

constexpr char kLengthHeader[] = "content-length:";

enum class LineResult { kLine, kEnd, kTooLong };

// One header line without its CR LF (or LF).
LineResult ReadHeaderLine(FILE *in, std::string *line)
{
    line->clear();
    for (;;) {
        int c = getc(in);
        if (c == EOF)
            return LineResult::kEnd;
        if (c == '\n')
            break;
        // The rest of an overlong line is consumed here, or it would be read as further header
        // lines.
        if (line->size() == kMaxHeaderLine) {
            // Drop the rest of it.
            while ((c = getc(in)) != EOF && c != '\n') {
            }
            return c == EOF ? LineResult::kEnd : LineResult::kTooLong;
        }
        line->push_back(static_cast<char>(c));
    }
    if (!line->empty() && line->back() == '\r')
        line->pop_back();
    return LineResult::kLine;
}

// Where "Content-Length:" starts in line, in any case, or npos.
size_t FindLengthHeader(const std::string &line)
{
    const size_t n = sizeof kLengthHeader - 1;
    // The search is not tied to the line's start: in "{}Content-Length: 12" it returns 2.
    for (size_t at = 0; at + n <= line.size(); ++at) {
        size_t k = 0;
        while (k < n && LowerAscii(line[at + k]) == kLengthHeader[k])
            ++k;
        if (k == n)
            return at;
    }
    return std::string::npos;
}

// The value of a Content-Length header: digits, with spaces around them.
bool ParseLength(const std::string &value, uint64_t *length)
{
    size_t i = 0;
    while (i < value.size() && (value[i] == ' ' || value[i] == '\t'))
        ++i;
    size_t digits = 0;
    uint64_t n = 0;
    for (; i < value.size() && value[i] >= '0' && value[i] <= '9'; ++i, ++digits) {
        // Past this bound n * 10 + 9 might not fit in 64 bits, so the number is refused before it
        // can wrap.
        if (n > (UINT64_MAX - 9) / 10)
            return false;
        n = n * 10 + static_cast<uint64_t>(value[i] - '0');
    }
    while (i < value.size() && (value[i] == ' ' || value[i] == '\t'))
        ++i;
    *length = n;
    // " 12 " is accepted; "", "-1" and "12 a" are not.
    return digits > 0 && i == value.size();
}

// Reads and drops n bytes; false when the stream ended first.
bool SkipBytes(FILE *in, uint64_t n)
{
    char chunk[1 << 16];
    while (n > 0) {
        // Compared in 64 bits before the cast, so a large n is not cut short where size_t is
        // narrower.
        size_t want = n < sizeof chunk ? static_cast<size_t>(n) : sizeof chunk;
        size_t got = fread(chunk, 1, want, in);
        if (got == 0)
            return false;
        n -= got;
    }
    return true;
}

}  // namespace

FrameResult ReadFrame(FILE *in, std::string *body, const char **error)
{
    std::string line;
    bool haveLength = false, badLength = false, badLine = false, sawLine = false;
    uint64_t length = 0;
    for (;;) {
        LineResult r = ReadHeaderLine(in, &line);
        if (r == LineResult::kEnd)
            return FrameResult::kEnd;
        if (r == LineResult::kTooLong) {
            badLine = true;
            sawLine = true;
            continue;
        }
        // Only an empty line after some header line ends the header.
        if (line.empty()) {
            if (sawLine)
                break;
            continue;  // blank lines between messages
        }
        sawLine = true;
        size_t at = FindLengthHeader(line);
        if (at != std::string::npos) {
            uint64_t n;
            if (ParseLength(line.substr(at + sizeof kLengthHeader - 1), &n)) {
                // The last length line decides: a sound one clears an earlier bad one, and a bad
                // one spoils an earlier sound one.
                haveLength = true;
                badLength = false;
                length = n;
            } else {
                badLength = true;
            }
        } else if (line.find(':') == std::string::npos) {
            badLine = true;
        }
        // Other headers (Content-Type) are read and passed over.
    }
    if (badLength || (!haveLength && !badLine)) {
        *error = badLength ? "Content-Length is not a number" : "Content-Length is missing";
        return FrameResult::kBadHeader;
    }
    if (!haveLength) {
        *error = "a header line is not a header";
        return FrameResult::kBadHeader;
    }
    // Checked before the resize, so a huge stated length costs no memory.
    if (length > kMaxMessageBytes) {
        *error = "Content-Length is over 64 MiB: the message is skipped";
        return SkipBytes(in, length) ? FrameResult::kBadHeader : FrameResult::kEnd;
    }
    body->resize(static_cast<size_t>(length));
    if (length > 0 && fread(body->data(), 1, body->size(), in) != body->size())
        return FrameResult::kEnd;
    // Reported only after the body was read, which leaves the stream at the next message.
    if (badLine) {
        *error = "a header line is not a header";
        return FrameResult::kBadHeader;
    }
    return FrameResult::kMessage;
}

bool WriteFrame(FILE *out, const std::string &body)
{
    // The flush sends the message on now; otherwise it could sit in the buffer while the client
    // waits.
    return fprintf(out, "Content-Length: %zu\r\n\r\n", body.size()) > 0 &&
           fwrite(body.data(), 1, body.size(), out) == body.size() && fflush(out) == 0;
}
