/*
 * Feeds lines into the shared tag set and reads them back as sorted text, emptying the set
 * afterwards so that the next test starts from nothing.
 */
#include "ctaglist.h"

#include <gtest/gtest.h>

#include "tags/ctagset.h"
#include "tags/sortctags.h"

namespace testtags {

void Add(const std::string &line)
{
    size_t tab = line.find('\t');
    int32_t nameLen = static_cast<int32_t>(tab == std::string::npos ? line.size() : tab);
    ASSERT_EQ(AddCtag(line.c_str(), static_cast<int32_t>(line.size()), nameLen), nullptr);
}

std::vector<std::string> Written()
{
    CtagList list = GatherCtags();
    EXPECT_TRUE(list.count == 0 || list.refs);
    EXPECT_TRUE(SortCtags(list));
    std::vector<std::string> texts;
    // FormatCtag's return value gives each text its length, so nothing here relies on a terminator
    // in the buffer.
    char line[kMaxCtagLineLen];
    for (size_t i = 0; i < list.count; ++i)
        texts.emplace_back(line, static_cast<size_t>(FormatCtag(CtagById(list.refs[i].id), line)));
    FreeCtagList(list);
    ClearCtags();
    return texts;
}

}  // namespace testtags
