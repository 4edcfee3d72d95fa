// What a build printed, read as RGBDS's tools print their diagnostics:
// rgbasm's and rgblink's in each release's form (a header "LOC:" and the
// message indented, rgblink's one line "LOC: message", or the message
// first and its trace after, "    at FILE(N)" and "    <- FILE(N)"), and
// rgbfix's, which name no place. Lines of anything else (make's, the
// commands it echoes) end a diagnostic and are otherwise passed over.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// One frame of a diagnostic's place: a file (the main file or an
// INCLUDEd one), a macro's body (in the file that defines the macro) or a
// REPT's, and a line of that file (from 1; 0 where a tool says so).
struct BuildFrame {
    enum Kind { kFile, kMacro, kRept };
    std::string file;  // as the tool wrote it, before any "::"
    uint32_t line = 0;
    Kind kind = kFile;
};

struct BuildMessage {
    bool error = true;      // error or FATAL (or a warning made an error); else a warning
    std::string text;       // the whole message, its lines joined by \n
    std::string code;       // the warning's flag ("truncation"), or ""
    std::string tool;       // "rgbasm", "rgblink", "rgbfix", or "" when no line said
    std::vector<BuildFrame> frames;  // innermost first; none for no place
    std::vector<std::vector<BuildFrame>> also;  // further places ("and also:"), each innermost first
};

// Reads a build's output one line at a time, as it comes.
class BuildOutputReader {
public:
    // One line, without its line end (a CR before it is dropped); colour
    // escapes are taken out.
    void Line(std::string_view line);
    // The output ended: the last diagnostic is complete.
    void End();
    // The diagnostics complete so far, in order; the caller may take them.
    std::vector<BuildMessage> messages;

private:
    void Close();
    bool Continue(std::string_view line);
    BuildMessage open_;
    bool isOpen_ = false;
    bool wantsText_ = false;  // the header came first: its message follows, indented
    bool inTrace_ = false;    // the trace has begun ("at ..."): text lines are over
    bool inAlso_ = false;     // after "and also:"
    std::string tool_;        // of the command last echoed
    size_t unnamed_ = 0;      // messages[unnamed_...] may still get their tool from a summary
};

// What the frame outside inner is, as a place shown beside the diagnostic:
// "included from here", "in the macro called here" or "in the REPT here".
const char *OuterFrameNote(const BuildFrame &inner);

// The place that a tool wrote as FILE(N): a frame; false when text is not
// one, or FILE holds a quote (messages quote names; paths do not).
bool ParseBuildFrame(std::string_view text, BuildFrame *frame);

// The text without its colour escapes (ESC [ ... letter).
std::string WithoutColour(std::string_view text);
