#include "lsp/workspace/tagnames.h"

#include <unordered_set>

LabelLines MadeLabels(const std::vector<const TagIndex *> &indexes, const Document &doc,
                      const std::vector<IncludeLine> &includes)
{
    LabelLines made;
    auto isName = [&](const std::string &word) {
        for (const TagIndex *index : indexes)
            if (index->nameIds.count(word))
                return true;
        return false;
    };
    for (const TagIndex *index : indexes) {
        auto file = index->fileIds.find(doc.path);
        if (file == index->fileIds.end())
            continue;
        for (uint32_t d : index->defsOfFile[file->second]) {
            const TagDef &def = index->defs[d];
            const std::string &name = index->names[def.name];
            if (def.line < 0 || (def.kind != 'f' && def.kind != 'v') || name.find('.') != std::string::npos)
                continue;
            const auto line = static_cast<size_t>(def.line);
            const std::string code = CodeOf(LineText(doc, line));
            // Only a macro call: its first word is a macro's name (the
            // assembler records macros too), and the label is not the
            // line's own. A tags file older than the text then moves no
            // scope onto a line that calls nothing.
            if (GlobalLabelOf(code) != name && isName(WordOf(code)))
                made[line] = name;
        }
    }
    // An INCLUDE goes on with the file it reads, so the last global label
    // that file defines is in force after it.
    for (const auto &[line, included] : includes) {
        for (const TagIndex *index : indexes) {
            auto file = index->fileNameIds.find(included);
            if (file == index->fileNameIds.end())
                continue;
            int32_t last = -1;
            for (uint32_t d : index->defsOfFile[file->second]) {
                const TagDef &def = index->defs[d];
                const std::string &name = index->names[def.name];
                if (def.line > last && (def.kind == 'f' || def.kind == 'v') && name.find('.') == std::string::npos) {
                    last = def.line;
                    made[line] = name;
                }
            }
        }
    }
    return made;
}

std::vector<std::string> ResolveName(const TagIndex &tags, const TagIndex *uses, const std::string &name,
                                     const std::string &scope)
{
    auto known = [&](const std::string &n) {
        return tags.nameIds.count(n) > 0 || (uses && uses->nameIds.count(n) > 0);
    };
    if (!IsLocalReference(name)) {
        if (uses || tags.nameIds.count(name))
            return {name};
        return {};
    }
    if (!scope.empty() && known(scope + name))
        return {scope + name};
    std::vector<std::string> found;
    std::unordered_set<std::string> seen;
    for (const TagIndex *index : {&tags, uses}) {
        if (!index)
            continue;
        auto at = index->locals.find(name);
        if (at == index->locals.end())
            continue;
        for (uint32_t id : at->second)
            if (seen.insert(index->names[id]).second)
                found.push_back(index->names[id]);
    }
    return found;
}
