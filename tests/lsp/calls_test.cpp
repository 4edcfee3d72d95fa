// The call hierarchy through quillmark-lsp, in the rename project: the
// shared cases (call_cases.tsv) of incoming and outgoing calls, the labels
// that have no item, and items that are no label's.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "lspclient.h"
#include "process.h"

namespace {

using testlsp::Client;
using testlsp::Json;
using testlsp::Uri;
using testlsp::Where;

class Calls : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        work = new testenv::TempDir();
        std::string err;
        ASSERT_TRUE(testlsp::MakeRenameWorkspace(work->path(), &err)) << err;
    }
    static void TearDownTestSuite()
    {
        delete work;
        work = nullptr;
    }

    // FILE:LINE:COLUMN, from 1.
    static Json Position(const std::string &where)
    {
        const size_t c2 = where.rfind(':'), c1 = where.rfind(':', c2 - 1);
        return {{"textDocument", {{"uri", Uri(work->path() + "/" + where.substr(0, c1))}}},
                {"position",
                 {{"line", std::stoi(where.substr(c1 + 1, c2 - c1 - 1)) - 1},
                  {"character", std::stoi(where.substr(c2 + 1)) - 1}}}};
    }

    // A group as the table writes it: the item's name, its FILE:LINE and
    // its places as LINE:FIRST-LAST.
    static std::vector<std::string> Row(const Json &item, const Json &ranges)
    {
        Json location = {{"uri", item["uri"]}, {"range", item["range"]}};
        std::string places;
        for (const Json &r : ranges) {
            EXPECT_EQ(r["start"]["line"], r["end"]["line"]);
            if (!places.empty())
                places.append(" ");
            places.append(std::to_string(r["start"]["line"].get<int>() + 1))
                .append(":")
                .append(std::to_string(r["start"]["character"].get<int>() + 1))
                .append("-")
                .append(std::to_string(r["end"]["character"].get<int>()));
        }
        return {item["name"], Where(location, work->path()), places};
    }

    static testenv::TempDir *work;
};

testenv::TempDir *Calls::work = nullptr;

TEST_F(Calls, TheSharedCases)
{
    Client c(QUILLMARK_LSP_BIN);
    const Json init = c.Initialize(work->path());
    EXPECT_EQ(init["result"]["capabilities"]["callHierarchyProvider"], true);
    // The rows of each question, in order.
    std::vector<std::pair<std::string, std::string>> asked;
    std::map<std::pair<std::string, std::string>, std::vector<std::vector<std::string>>> expected;
    for (const auto &row : testlsp::ReadCases(testlsp::EditorsFile("call_cases.tsv"))) {
        ASSERT_EQ(row.size(), 5u);
        const auto key = std::make_pair(row[0], row[1]);
        if (!expected.count(key))
            asked.push_back(key);
        auto &rows = expected[key];
        if (row[2] != "-")
            rows.push_back({row[2], row[3], row[4]});
    }
    ASSERT_FALSE(asked.empty());
    for (const auto &key : asked) {
        const auto &[direction, where] = key;
        const Json items = c.Request("textDocument/prepareCallHierarchy", Position(where))["result"];
        ASSERT_TRUE(items.is_array() && items.size() == 1) << where << ": " << items.dump();
        const bool in = direction == "in";
        const Json calls = c.Request(in ? "callHierarchy/incomingCalls" : "callHierarchy/outgoingCalls",
                                     {{"item", items[0]}})["result"];
        std::vector<std::vector<std::string>> got;
        for (const Json &call : calls)
            got.push_back(Row(call[in ? "from" : "to"], call["fromRanges"]));
        EXPECT_EQ(got, expected[key]) << direction << " " << where;
    }
}

TEST_F(Calls, ItemsOfRomLabelsOnly)
{
    Client c(QUILLMARK_LSP_BIN);
    c.Initialize(work->path());
    // A label's item from a place that names it: its definition.
    const Json items = c.Request("textDocument/prepareCallHierarchy", Position("engine/player.asm:7:10"))["result"];
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0]["name"], "StartBattle");
    EXPECT_EQ(items[0]["kind"], 12);
    EXPECT_EQ(Where({{"uri", items[0]["uri"]}, {"range", items[0]["range"]}}, work->path()), "engine/battle.asm:1");
    EXPECT_EQ(items[0]["selectionRange"]["end"]["character"], 11);
    // A local label, a RAM variable, a constant, a macro, no name.
    for (const char *where : {"engine/player.asm:6:9", "engine/player.asm:4:9", "engine/battle.asm:2:8",
                              "engine/player.asm:7:3", "engine/player.asm:10:1"})
        EXPECT_TRUE(c.Request("textDocument/prepareCallHierarchy", Position(where))["result"].is_null()) << where;

    // The group of a macro body's place has no calls of its own; an item
    // of another server's, none either.
    const Json incoming = c.Request("callHierarchy/incomingCalls",
                                    {{"item", c.Request("textDocument/prepareCallHierarchy",
                                                        Position("home/sound.asm:2:1"))["result"][0]}})["result"];
    ASSERT_FALSE(incoming.empty());
    const Json file = incoming.back()["from"];
    EXPECT_EQ(file["kind"], 1) << file.dump();
    EXPECT_TRUE(c.Request("callHierarchy/incomingCalls", {{"item", file}})["result"].empty());
    EXPECT_TRUE(c.Request("callHierarchy/outgoingCalls", {{"item", file}})["result"].empty());
    EXPECT_TRUE(c.Request("callHierarchy/outgoingCalls", {{"item", {{"name", "X"}, {"data", 3}}}})["result"].empty());
    EXPECT_TRUE(c.Request("callHierarchy/incomingCalls", Json::object())["result"].empty());

    // The label whose body goes on at the top of another file: its item
    // is there, and asks about the label itself.
    const Json callers = c.Request("callHierarchy/incomingCalls",
                                   {{"item", c.Request("textDocument/prepareCallHierarchy",
                                                       Position("home/lcd.asm:1:1"))["result"][0]}})["result"];
    Json copy;
    for (const Json &call : callers)
        if (call["from"]["name"] == "CopyBytes")
            copy = call["from"];
    ASSERT_FALSE(copy.is_null()) << callers.dump();
    const Json itsCallers = c.Request("callHierarchy/incomingCalls", {{"item", copy}})["result"];
    std::vector<std::string> names;
    for (const Json &call : itsCallers)
        names.push_back(call["from"]["name"]);
    EXPECT_EQ(names, (std::vector<std::string>{"RoutinePointers", "PrintText"}));
}

}  // namespace
