// The written order, compared with a plain rendering of the list algorithms
// that define it: 256 chains in add order, merged one after another into one
// list, then merge-sorted with the same comparison, on linked lists.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "ctaglist.h"
#include "tags/ctagset.h"

namespace {

namespace plain {

struct Entry {
    std::string text;
    int nameLen;
    Entry *next = nullptr;
};

struct Set {
    Entry *heads[256] = {};
    std::vector<std::unique_ptr<Entry>> owned;
};

unsigned Bucket(const std::string &line)
{
    uint32_t h = 5381;
    for (char c : line) {
        if (c == '\0')
            break;
        h = h * 33 + static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(c)));
    }
    return h & 0xFF;
}

void Add(Set &set, const std::string &line)
{
    Entry **at = &set.heads[Bucket(line)];
    for (; *at; at = &(*at)->next)
        if ((*at)->text == line)
            return;
    set.owned.push_back(std::make_unique<Entry>(Entry{line, static_cast<int>(line.find('\t'))}));
    *at = set.owned.back().get();
}

int Cmp(const Entry *a, const Entry *b)
{
    int n = std::min(a->nameLen, b->nameLen);
    int r = memcmp(a->text.data(), b->text.data(), static_cast<size_t>(n));
    if (r)
        return r < 0 ? -1 : 1;
    return a->nameLen < b->nameLen ? -1 : 1;
}

Entry *Merge(Entry *a, Entry *b)
{
    Entry head;
    Entry *tail = &head;
    while (a && b) {
        if (Cmp(a, b) < 0) {
            tail->next = a;
            a = a->next;
        } else {
            tail->next = b;
            b = b->next;
        }
        tail = tail->next;
    }
    tail->next = a ? a : b;
    return head.next;
}

Entry *Split(Entry *list)
{
    Entry *slow = list, *fast = list;
    while (fast->next && fast->next->next) {
        fast = fast->next->next;
        slow = slow->next;
    }
    Entry *second = slow->next;
    slow->next = nullptr;
    return second;
}

Entry *Sort(Entry *list)
{
    if (!list || !list->next)
        return list;
    Entry *second = Split(list);
    Entry *first = Sort(list);
    return Merge(first, Sort(second));
}

std::vector<std::string> Written(const std::vector<std::string> &lines)
{
    Set set;
    for (const std::string &line : lines)
        Add(set, line);
    Entry *list = nullptr;
    for (Entry *chain : set.heads)
        list = Merge(list, chain);
    std::vector<std::string> texts;
    for (Entry *e = Sort(list); e; e = e->next)
        texts.push_back(e->text);
    return texts;
}

}  // namespace plain

// Tag sets with many equal names, names that are prefixes of each other,
// long shared prefixes, both cases, and repeated lines.
std::vector<std::string> RandomLines(std::mt19937 &rng, size_t count, bool large)
{
    static const char *const alphabets[] = {"ab", "aAbB", "aB_.", "xyzXYZ019_.!~ "};
    static const char *const stems[] = {"", "", "Func_00_", "wLongSharedRamLabel_", "Q"};
    const std::string alphabet = alphabets[large ? 3 : rng() % 4];
    const std::string stem = stems[rng() % 5];
    const int maxLen = large ? 12 : 1 + static_cast<int>(rng() % 12);
    const int files = 1 + static_cast<int>(rng() % 4);
    std::vector<std::string> lines;
    for (size_t i = 0; i < count; ++i) {
        std::string name = rng() % 4 ? stem : "";
        int len = 1 + static_cast<int>(rng() % static_cast<unsigned>(maxLen));
        for (int k = 0; k < len; ++k)
            name += alphabet[rng() % alphabet.size()];
        if (name.front() == ' ')
            name.front() = 'n';
        std::string file = std::string(1, static_cast<char>('a' + rng() % static_cast<unsigned>(files))) + ".asm";
        lines.push_back(name + "\t" + file + "\t" + std::to_string(rng() % 3) + ";\"\t" + "dfv"[rng() % 3]);
    }
    return lines;
}

TEST(OrderIdentity, MatchesThePlainListAlgorithms)
{
    std::mt19937 rng(20261222);
    size_t largest = 0;
    for (int round = 0; round < 400; ++round) {
        // Now and then a set large enough for the radix passes of the sort.
        bool large = round % 50 == 49;
        size_t count = large ? 20000 + rng() % 20000 : rng() % 600;
        std::vector<std::string> lines = RandomLines(rng, count, large);
        ClearCtags();
        for (const std::string &line : lines)
            testtags::Add(line);
        largest = std::max(largest, NumCtags());
        ASSERT_EQ(testtags::Written(), plain::Written(lines)) << "round " << round << ", " << count << " lines";
    }
    EXPECT_GT(largest, size_t{1} << 14);
}

// Lists that start in written order, as with an appended tags file: the
// lines of one set in the order it writes them, then more lines.
TEST(OrderIdentity, ListsThatStartInOrder)
{
    std::mt19937 rng(1222);
    for (int round = 0; round < 60; ++round) {
        bool large = round % 10 == 9;
        size_t count = large ? 20000 + rng() % 10000 : 300 + rng() % 600;
        std::vector<std::string> lines = plain::Written(RandomLines(rng, count, large));
        // Sometimes nothing more, sometimes a few lines, sometimes as many
        // again; some of them repeat earlier ones.
        size_t more = round % 3 == 0 ? 0 : round % 3 == 1 ? 1 + rng() % 20 : lines.size();
        std::vector<std::string> extra = RandomLines(rng, more, large);
        for (size_t i = 0; i < extra.size(); i += 5)
            extra[i] = lines[rng() % lines.size()];
        lines.insert(lines.end(), extra.begin(), extra.end());
        ClearCtags();
        for (const std::string &line : lines)
            testtags::Add(line);
        ASSERT_TRUE(testtags::Written() == plain::Written(lines)) << "round " << round << ", " << lines.size() << " lines";
    }
}

}  // namespace

namespace {

// Names that share thousands of bytes, in runs long enough for the radix
// passes: sorted right, without the depth of the sort growing with them.
TEST(OrderIdentity, NamesSharingLongPrefixes)
{
    std::vector<std::vector<std::string>> sets(2);
    for (int i = 0; i < 300; ++i) {
        sets[0].push_back(std::string(3900, 'a') + std::to_string(i) + "\tf\t1");
        sets[1].push_back(std::string(13 * static_cast<size_t>(i), 'a') + "b\tf\t" + std::to_string(i % 7));
    }
    for (const auto &lines : sets) {
        ClearCtags();
        for (const std::string &line : lines)
            testtags::Add(line);
        EXPECT_TRUE(testtags::Written() == plain::Written(lines));
    }
}

}  // namespace
