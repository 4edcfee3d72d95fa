#include "lsp/features/diagnostics.h"

#include <unordered_map>

#include "lsp/features/lookup.h"
#include "lsp/workspace/uri.h"

namespace {

// The frame's file as a path, or "" when it is no file there (a tool's
// <stdin>, a file gone since); each file looked at once (*paths).
const std::string &PathOf(Request &rq, const std::string &folder, const BuildFrame &frame,
                          std::unordered_map<std::string, std::string> *paths)
{
    auto [at, added] = paths->try_emplace(frame.file);
    if (added) {
        const std::string path = NormalPath(JoinPath(folder, frame.file));
        int64_t mtime, size;
        if (rq.ws.disk.Stamp(path, &mtime, &size))
            at->second = path;
    }
    return at->second;
}

// The line's text from its first non-blank character to its end: line 0
// as the first, a line past the end as the last.
LineSpan LineSpanOf(Request &rq, const std::string &path, uint32_t line)
{
    const Document &doc = FileDocument(rq, path);
    // The empty line after a last line end is no line of the file.
    auto lines = static_cast<uint32_t>(doc.lineStarts.size());
    if (lines > 1 && doc.lineStarts.back() == doc.text.size())
        --lines;
    const uint32_t l = line == 0 ? 0 : lines == 0 ? 0 : std::min(line, lines) - 1;
    const std::string_view text = LineText(doc, l);
    const size_t first = text.find_first_not_of(" \t");
    return SpanIn(rq, doc, l, first == std::string_view::npos ? text.size() : first, text.size());
}

}  // namespace

BuildReport ReportBuild(Request &rq, const std::string &folder, const std::vector<BuildMessage> &messages)
{
    BuildReport report;
    std::unordered_map<std::string, std::string> paths;
    for (const BuildMessage &m : messages) {
        const std::string path = m.frames.empty() ? "" : PathOf(rq, folder, m.frames[0], &paths);
        if (path.empty()) {
            const std::string place = m.frames.empty() ? "" : m.frames[0].file + "(" + std::to_string(m.frames[0].line) + "): ";
            report.shown.push_back({m.error, (m.tool.empty() ? "" : m.tool + ": ") + place + m.text});
            continue;
        }
        Diagnostic d;
        d.span = LineSpanOf(rq, path, m.frames[0].line);
        d.error = m.error;
        d.message = m.text;
        d.code = m.code;
        d.source = m.tool.empty() ? "rgbds" : m.tool;
        for (size_t i = 1; i < m.frames.size(); ++i)
            if (const std::string &outer = PathOf(rq, folder, m.frames[i], &paths); !outer.empty())
                d.related.push_back({outer, LineSpanOf(rq, outer, m.frames[i].line), OuterFrameNote(m.frames[i - 1])});
        // A second place that the message names (a first definition).
        for (const std::vector<BuildFrame> &also : m.also)
            if (!also.empty())
                if (const std::string &other = PathOf(rq, folder, also[0], &paths); !other.empty())
                    d.related.push_back({other, LineSpanOf(rq, other, also[0].line), "and also here"});
        report.files[path].push_back(std::move(d));
    }
    return report;
}
