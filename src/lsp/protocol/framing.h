// Messages of the Language Server Protocol over a byte stream: a header of
// "Name: value" lines ended by an empty line, its Content-Length giving the
// size of the JSON body that follows.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

// The largest body read; a longer one is skipped unread.
constexpr size_t kMaxMessageBytes = size_t{64} << 20;

enum class FrameResult {
    kMessage,    // *body holds one message's body
    kEnd,        // the stream ended, cleanly or within a message
    kBadHeader,  // *error says what was wrong; the stream is left where reading can go on
};

// Reads the next message. A header without a sound Content-Length (none,
// not a number, over kMaxMessageBytes) is kBadHeader; a body that is too
// long is skipped, so that the next message is read next. A header line
// that holds "Content-Length:" after other text (the end of a body whose
// length was not given) is read from there, so that one such message costs
// only itself.
FrameResult ReadFrame(FILE *in, std::string *body, const char **error);

// Writes body as one message and flushes. False when writing failed.
bool WriteFrame(FILE *out, const std::string &body);
