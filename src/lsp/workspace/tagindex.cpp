/*
 * Reads a tags file into a TagIndex and answers lookups from it. LoadTagIndex splits the text into
 * lines and AddLine files each definition under its name and its path, giving both small ids that
 * are positions in the index's vectors. Vectors that share an id must grow together, or the
 * lookups read the wrong entry. The sorted names are made last, once all names are known, and
 * NamesStartingWith depends on them. A definition given by a pattern has no line until DefLine
 * searches a document for it.
 */
#include "lsp/workspace/tagindex.h"

#include <algorithm>
#include <cstdio>

#include "common/ascii.h"
#include "common/readall.h"
#include "lsp/workspace/documents.h"
#include "lsp/workspace/uri.h"
#include "platform/platform.h"
#include "tags/tagline.h"

namespace {

// Gives a text its id, a new one being the size of texts before the push, so that texts[id] is the
// text. Callers use *added to lengthen the other vectors kept by the same id.
uint32_t IdOf(std::unordered_map<std::string, uint32_t> *ids, std::vector<std::string> *texts,
              const std::string &text, bool *added)
{
    auto [at, isNew] = ids->emplace(text, static_cast<uint32_t>(texts->size()));
    *added = isNew;
    if (isNew)
        texts->push_back(text);
    return at->second;
}

// The pattern of a search address, from its delimiter on: up to the same
// delimiter not escaped by a backslash, without either.
std::string SearchPattern(const char *address, size_t len)
{
    const char delim = address[0];
    size_t i = 1;
    // A backslash takes the next character along, so /a\/b/ yields a\/b; DefLine drops the
    // backslash later. After a backslash at the very end i is len + 1, hence the min below.
    while (i < len && address[i] != delim)
        i += address[i] == '\\' ? 2 : 1;
    return std::string(address + 1, std::min(i, len) - 1);
}

// Adds one line, split by the tags file's own field reader.
void AddLine(TagIndex *index, const std::string &folder, const char *line, int32_t len)
{
    const TagFieldSpans f = SplitTagFields(line, len);
    if (f.nameLen == 0 || f.fileEnd == f.fileStart || f.addrEnd == f.addrStart)
        return;
    const std::string name(line, static_cast<size_t>(f.nameLen));
    if (name.compare(0, 6, "!_TAG_") == 0)
        return;
    TagDef def{};
    const char *address = line + f.addrStart;
    const auto addrLen = static_cast<size_t>(f.addrEnd - f.addrStart);
    if (address[0] >= '0' && address[0] <= '9') {
        // Digits stop counting once n reaches INT32_MAX, so a long run cannot overflow. The tags
        // count lines from 1 and def.line from 0: 12 becomes 11.
        int64_t n = 0;
        for (size_t i = 0; i < addrLen && address[i] >= '0' && address[i] <= '9' && n < INT32_MAX; ++i)
            n = n * 10 + (address[i] - '0');
        // Line 0 of a tags file stands for its first line.
        def.line = static_cast<int32_t>(std::max<int64_t>(std::min<int64_t>(n, INT32_MAX), 1) - 1);
    } else if (address[0] == '/' || address[0] == '?') {
        def.line = -1;
        def.pattern = static_cast<uint32_t>(index->patterns.size());
        def.backward = address[0] == '?';
        // The scan may run to the end of the line, not just to addrEnd: the closing delimiter
        // decides where the pattern stops.
        index->patterns.push_back(SearchPattern(address, static_cast<size_t>(len - f.addrStart)));
    } else {
        // No name or file id has been made yet, so a line passed over here leaves nothing in the
        // tables.
        return;
    }
    // The kind is the field after ;" and a tab.
    const char *end = line + len;
    static constexpr char kKindMark[] = ";\"\t";
    const char *mark = std::search(address, end, kKindMark, kKindMark + 3);
    def.kind = mark + 3 < end ? mark[3] : 0;
    bool added;
    def.name = IdOf(&index->nameIds, &index->names, name, &added);
    if (added) {
        index->defsOfName.emplace_back();
        // The key keeps its dot: Main.loop is listed under .loop. A name that ends in a dot has no
        // local part and is left out.
        size_t dot = name.find_last_of('.');
        if (dot != std::string::npos && dot + 1 < name.size())
            index->locals[name.substr(dot)].push_back(def.name);
    }
    // A file name is made into a path once: a file holds many names.
    const std::string file(line + f.fileStart, static_cast<size_t>(f.fileEnd - f.fileStart));
    auto known = index->fileNameIds.find(file);
    if (known != index->fileNameIds.end()) {
        def.file = known->second;
    } else {
        // Two spellings that normalize to one path share an id; fileNames then keeps the first
        // spelling, while fileNameIds knows both.
        def.file = IdOf(&index->fileIds, &index->files, NormalPath(JoinPath(folder, file)), &added);
        index->fileNameIds.emplace(file, def.file);
        if (added) {
            index->defsOfFile.emplace_back();
            index->fileNames.push_back(file);
            index->fileUris.push_back(UriFromPath(index->files[def.file]));
        }
    }
    // Ids rise in the order of the lines, which keeps the lists by name and by file in file order.
    const auto id = static_cast<uint32_t>(index->defs.size());
    index->defs.push_back(def);
    index->defsOfName[def.name].push_back(id);
    index->defsOfFile[def.file].push_back(id);
}

}  // namespace

bool LoadTagIndex(Disk &disk, const std::string &path, TagIndex *index, bool forSearch)
{
    *index = TagIndex{};
    // Read whole: a line may be of any length, which a line buffer would
    // cap, and the lines are split in place.
    std::string text;
    if (!disk.Read(path, &text))
        return false;
    const std::string folder = FolderOf(NormalPath(path));
    // A last line without its line end may be a file still being written.
    for (size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1) {
        size_t len = end - at;
        if (len > 0 && text[at + len - 1] == '\r')
            --len;
        // AddLine counts in int32_t, so a longer line is passed over rather than cut.
        if (len <= static_cast<size_t>(INT32_MAX))
            AddLine(index, folder, text.data() + at, static_cast<int32_t>(len));
    }
    if (!forSearch)
        return true;
    index->sorted.resize(index->names.size());
    index->lower.resize(index->names.size());
    for (uint32_t i = 0; i < index->names.size(); ++i) {
        index->sorted[i] = i;
        index->lower[i] = LowerAscii(index->names[i]);
    }
    // Names are unique here, so no ties arise and the order is fully settled.
    std::sort(index->sorted.begin(), index->sorted.end(),
              [index](uint32_t a, uint32_t b) { return index->names[a] < index->names[b]; });
    return true;
}

const std::vector<uint32_t> *DefsOfName(const TagIndex &index, const std::string &name)
{
    // The pointer leads into the index and holds only until the index is changed or loaded again.
    auto at = index.nameIds.find(name);
    return at == index.nameIds.end() ? nullptr : &index.defsOfName[at->second];
}

// Finds the run of names by two binary searches: with Lo, Main, Map and Ne, the prefix Ma gives
// Main and Map. An empty prefix gives all names, and an index loaded without forSearch gives none.
// The span views index.sorted, so it must not outlive it.
std::span<const uint32_t> NamesStartingWith(const TagIndex &index, const std::string &prefix)
{
    auto first = std::lower_bound(index.sorted.begin(), index.sorted.end(), prefix,
                                  [&index](uint32_t id, const std::string &p) { return index.names[id] < p; });
    // They stand together from first on.
    auto last = std::partition_point(first, index.sorted.end(), [&](uint32_t id) {
        return index.names[id].compare(0, prefix.size(), prefix) == 0;
    });
    return {first, last};
}

uint32_t DefLine(const TagIndex &index, const TagDef &def, const Document &doc)
{
    // A line number is returned as the tags gave it, without a check against the length of doc.
    if (def.line >= 0)
        return static_cast<uint32_t>(def.line);
    const std::string &pattern = index.patterns[def.pattern];
    const bool start = !pattern.empty() && pattern[0] == '^';
    // A last $ after a backslash is an ordinary character, not the end anchor.
    const bool end = pattern.size() >= 1 && pattern.back() == '$' &&
                     (pattern.size() < 2 || pattern[pattern.size() - 2] != '\\');
    std::string body;
    // Leaves out the anchors and the escaping backslashes: ^a\/b$ becomes a/b, which is then
    // compared as plain text, not as a regular expression.
    for (size_t i = start ? 1 : 0; i < pattern.size() - (end ? 1 : 0); ++i) {
        if (pattern[i] == '\\' && i + 1 < pattern.size() - (end ? 1 : 0))
            ++i;
        body.push_back(pattern[i]);
    }
    int64_t found = -1;
    // A forward search stops at its first match; a backward one goes through the whole document,
    // so that the last match overwrites those before it.
    for (size_t l = 0; l < doc.lineStarts.size() && (def.backward || found < 0); ++l) {
        const std::string_view line = LineText(doc, l);
        const bool match = start && end ? line == body
                           : start      ? line.substr(0, body.size()) == body
                           : end        ? line.size() >= body.size() && line.substr(line.size() - body.size()) == body
                                        : line.find(body) != std::string_view::npos;
        if (match)
            found = static_cast<int64_t>(std::min<size_t>(l, UINT32_MAX));
    }
    return found >= 0 ? static_cast<uint32_t>(found) : 0;
}
