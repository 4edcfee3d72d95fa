// Fuzz target: a build's output, read line by line as it comes. Every
// diagnostic's frames are places (a file before any "::", no quote in it),
// its tool is one of RGBDS's or none, and reading the same lines again
// gives the same diagnostics; no input crashes or spins it.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "lsp/text/buildoutput.h"

namespace {

std::vector<BuildMessage> Read(std::string_view text)
{
    BuildOutputReader reader;
    for (size_t at = 0; at <= text.size();) {
        size_t end = text.find('\n', at);
        if (end == std::string_view::npos)
            end = text.size();
        reader.Line(text.substr(at, end - at));
        at = end + 1;
    }
    reader.End();
    return reader.messages;
}

void CheckFrames(const std::vector<BuildFrame> &frames)
{
    for (const BuildFrame &f : frames)
        if (f.file.empty() || f.file.find("::") != std::string::npos || f.file.find('"') != std::string::npos)
            abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    const std::vector<BuildMessage> first = Read(text);
    for (const BuildMessage &m : first) {
        CheckFrames(m.frames);
        for (const auto &also : m.also)
            CheckFrames(also);
        if (!m.tool.empty() && m.tool != "rgbasm" && m.tool != "rgblink" && m.tool != "rgbfix")
            abort();
    }
    const std::vector<BuildMessage> again = Read(text);
    if (again.size() != first.size())
        abort();
    for (size_t i = 0; i < first.size(); ++i)
        if (again[i].text != first[i].text || again[i].frames.size() != first[i].frames.size())
            abort();
    return 0;
}
