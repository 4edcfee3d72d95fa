#include "ctaglist.h"

#include <cstdlib>
#include <cstring>

#include "tags/ctagset.h"

namespace testtags {

Ctag *MakeList(const std::vector<std::string> &lines)
{
    Ctag *head = nullptr;
    Ctag *tail = nullptr;
    for (const std::string &line : lines) {
        auto *tag = static_cast<Ctag *>(calloc(1, sizeof(Ctag) + line.size() + 1));
        tag->lineLen = static_cast<int32_t>(line.size());
        size_t tab = line.find('\t');
        tag->nameLen = static_cast<int32_t>(tab == std::string::npos ? line.size() : tab);
        memcpy(CtagText(tag), line.data(), line.size());
        tag->prevTag = tail;
        (tail ? tail->nextTag : head) = tag;
        tail = tag;
    }
    return head;
}

std::vector<std::string> Texts(const Ctag *list)
{
    std::vector<std::string> texts;
    for (const Ctag *tag = list; tag; tag = tag->nextTag)
        texts.emplace_back(CtagText(tag), static_cast<size_t>(tag->lineLen));
    return texts;
}

bool LinksConsistent(const Ctag *list)
{
    const Ctag *prev = nullptr;
    for (const Ctag *tag = list; tag; prev = tag, tag = tag->nextTag)
        if (tag->prevTag != prev)
            return false;
    return true;
}

std::vector<std::vector<std::string>> Chains()
{
    std::vector<std::vector<std::string>> chains;
    for (int b = 0; b < kNumBuckets; ++b)
        chains.push_back(Texts(ctags[b]));
    return chains;
}

}  // namespace testtags
