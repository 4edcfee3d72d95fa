#include "lsp/text/buildoutput.h"

#include <algorithm>

namespace {

bool StartsWith(std::string_view text, std::string_view prefix)
{
    return text.substr(0, prefix.size()) == prefix;
}

bool EndsWith(std::string_view text, std::string_view suffix)
{
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// The frames of a chain that sep joins, innermost first whether the chain
// lists the outermost first (" -> ") or the innermost (" <- ").
bool ParseChain(std::string_view text, std::string_view sep, bool outerFirst, std::vector<BuildFrame> *frames)
{
    std::vector<BuildFrame> found;
    for (;;) {
        const size_t at = text.find(sep);
        BuildFrame frame;
        if (!ParseBuildFrame(text.substr(0, at), &frame))
            return false;
        found.push_back(std::move(frame));
        if (at == std::string_view::npos)
            break;
        text.remove_prefix(at + sep.size());
    }
    if (outerFirst)
        std::reverse(found.begin(), found.end());
    *frames = std::move(found);
    return true;
}

// A place as the tools write it before a message: "FILE(N) -> FILE(N)",
// outermost first, or "at top level" for none.
bool ParsePlace(std::string_view text, std::vector<BuildFrame> *frames)
{
    if (text == "at top level") {
        frames->clear();
        return true;
    }
    return ParseChain(text, " -> ", true, frames);
}

// The tool that a command line runs, when it is one of RGBDS's.
std::string ToolOf(std::string_view line)
{
    const size_t start = line.find_first_not_of(" \t");
    if (start == std::string_view::npos)
        return "";
    line.remove_prefix(start);
    std::string_view word = line.substr(0, line.find_first_of(" \t"));
    if (!word.empty() && (word.front() == '"' || word.front() == '\''))
        word = word.substr(1, word.find(word.front(), 1) - 1);
    const size_t slash = word.find_last_of("/\\");
    if (slash != std::string_view::npos)
        word.remove_prefix(slash + 1);
    if (EndsWith(word, ".exe"))
        word.remove_suffix(4);
    for (const char *tool : {"rgbasm", "rgblink", "rgbfix"})
        if (word == tool)
            return tool;
    return "";
}

// The tool whose summary line this is ("Assembly aborted ...", "Linking
// failed with N errors", "Fixing "f" failed with N errors"), or "".
std::string SummaryOf(std::string_view text)
{
    if (StartsWith(text, "Assembly aborted"))
        return "rgbasm";
    if (StartsWith(text, "Linking failed with") || StartsWith(text, "Linking aborted after"))
        return "rgblink";
    if (StartsWith(text, "Fixing \"") && text.find("\" failed with ") != std::string_view::npos)
        return "rgbfix";
    return "";
}

void AddText(BuildMessage *m, std::string_view line)
{
    if (!m->text.empty())
        m->text += '\n';
    m->text += line;
}

}  // namespace

const char *OuterFrameNote(const BuildFrame &inner)
{
    switch (inner.kind) {
    case BuildFrame::kMacro:
        return "in the macro called here";
    case BuildFrame::kRept:
        return "in the REPT here";
    default:
        return "included from here";
    }
}

bool ParseBuildFrame(std::string_view text, BuildFrame *frame)
{
    if (text.size() < 4 || text.back() != ')')
        return false;
    const size_t open = text.rfind('(');
    if (open == std::string_view::npos || open == 0 || open + 2 >= text.size())
        return false;
    uint64_t line = 0;
    for (size_t i = open + 1; i + 1 < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9' || line > UINT32_MAX / 10)
            return false;
        line = line * 10 + static_cast<uint64_t>(text[i] - '0');
    }
    if (line > UINT32_MAX)
        return false;
    // A message names things in quotes ("Section "A" (2): ..."); a path
    // that the tools write holds none.
    const std::string_view name = text.substr(0, open);
    if (name.find_first_of("\"`") != std::string_view::npos)
        return false;
    const size_t scope = name.find("::");
    frame->file = std::string(name.substr(0, scope));
    frame->line = static_cast<uint32_t>(line);
    frame->kind = BuildFrame::kFile;
    if (scope != std::string_view::npos)
        frame->kind = StartsWith(name.substr(name.rfind("::") + 2), "REPT~") ? BuildFrame::kRept : BuildFrame::kMacro;
    return !frame->file.empty();
}

std::string WithoutColour(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\x1b' && i + 1 < text.size() && text[i + 1] == '[') {
            size_t end = i + 2;
            while (end < text.size() && !(text[end] >= 0x40 && text[end] <= 0x7e))
                ++end;
            i = end;
            continue;
        }
        out += text[i];
    }
    return out;
}

void BuildOutputReader::Close()
{
    if (isOpen_)
        messages.push_back(std::move(open_));
    open_ = BuildMessage{};
    isOpen_ = wantsText_ = inTrace_ = inAlso_ = false;
}

void BuildOutputReader::End()
{
    Close();
}

// A line that goes on with the open diagnostic: its message, its trace.
bool BuildOutputReader::Continue(std::string_view line)
{
    if (StartsWith(line, "while expanding symbol")) {
        AddText(&open_, line);
        return true;
    }
    const size_t indent = line.find_first_not_of(" \t");
    if (indent == 0 || indent == std::string_view::npos)
        return false;
    const std::string_view text = line.substr(indent);
    std::vector<BuildFrame> frames;
    if (StartsWith(text, "at ") && ParseChain(text.substr(3), " <- ", false, &frames)) {
        // A second trace after the first, outside "and also:", is a hint's
        // (a name defined elsewhere): not this diagnostic's place.
        if (inAlso_) {
            open_.also.push_back(std::move(frames));
        } else if (!inTrace_) {
            open_.frames = std::move(frames);
        } else {
            AddText(&open_, text);
            return true;
        }
        inTrace_ = true;
        return true;
    }
    BuildFrame outer;
    if (inTrace_ && StartsWith(text, "<- ") && ParseBuildFrame(text.substr(3), &outer)) {
        (inAlso_ && !open_.also.empty() ? open_.also.back() : open_.frames).push_back(std::move(outer));
        return true;
    }
    if (text == "and also:") {
        inAlso_ = true;
        return true;
    }
    if (StartsWith(text, "...") && EndsWith(text, "more..."))
        return true;
    AddText(&open_, text);
    wantsText_ = false;
    return true;
}

void BuildOutputReader::Line(std::string_view raw)
{
    if (!raw.empty() && raw.back() == '\r')
        raw.remove_suffix(1);
    const std::string clean = raw.find('\x1b') == std::string_view::npos ? std::string(raw) : WithoutColour(raw);
    const std::string_view line = clean;
    if (isOpen_ && Continue(line))
        return;
    bool error = true, header = true;
    std::string_view rest;
    if (StartsWith(line, "error: ") || StartsWith(line, "FATAL: ") || StartsWith(line, "fatal: ")) {
        rest = line.substr(7);
    } else if (StartsWith(line, "warning: ")) {
        rest = line.substr(9);
        error = false;
    } else {
        rest = line;
        header = false;
    }
    Close();
    // A summary (0.9.4 on prints it without "error:") names the tool of the
    // diagnostics before it; an echoed command, those after.
    if (const std::string tool = SummaryOf(rest); !tool.empty()) {
        for (size_t i = unnamed_; i < messages.size(); ++i)
            if (messages[i].tool.empty())
                messages[i].tool = tool;
        unnamed_ = messages.size();
        return;
    }
    if (!header) {
        if (std::string tool = ToolOf(line); !tool.empty()) {
            tool_ = std::move(tool);
            unnamed_ = messages.size();
        }
        return;
    }
    isOpen_ = true;
    open_.error = error;
    // The flag ends the line: [-Wflag], or [-Werror=flag] for a warning
    // made an error.
    if (EndsWith(rest, "]")) {
        const size_t open = rest.rfind(" [-W") != std::string_view::npos ? rest.rfind(" [-W") + 1
                            : StartsWith(rest, "[-W")                  ? 0
                                                                       : std::string_view::npos;
        if (open != std::string_view::npos) {
            std::string_view flag = rest.substr(open + 3, rest.size() - open - 4);
            if (StartsWith(flag, "error=")) {
                flag.remove_prefix(6);
                open_.error = true;
            }
            open_.code = std::string(flag);
            rest = rest.substr(0, open == 0 ? 0 : open - 1);
        }
    }
    std::string tool = tool_;
    if (rest.empty() || (EndsWith(rest, ":") && ParsePlace(rest.substr(0, rest.size() - 1), &open_.frames))) {
        // The header, its message on the lines that follow (rgbasm before
        // 1.0, and rgbfix's and rgblink's flagged warnings in 0.9.4).
        // Only rgbasm writes a place so, but for a flagged warning of
        // rgblink 0.9.4's; one without a place is rgbfix's or rgblink's.
        wantsText_ = true;
        if (tool.empty() && !rest.empty() && open_.code.empty())
            tool = "rgbasm";
    } else {
        // rgblink's one line, "LOC: message", before 1.0.
        bool placed = false;
        for (size_t at = rest.find("): "); at != std::string_view::npos && !placed; at = rest.find("): ", at + 1))
            if (ParsePlace(rest.substr(0, at + 1), &open_.frames)) {
                open_.text = std::string(rest.substr(at + 3));
                placed = true;
                if (tool.empty())
                    tool = "rgblink";
            }
        if (!placed) {
            open_.frames.clear();
            open_.text = std::string(rest);
        }
    }
    open_.tool = tool;
}
