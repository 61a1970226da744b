#include "MenuObject.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// One finger: node 2 holds a command leaf, an opcode leaf, an empty leaf and
// a leaf whose members have the wrong types. Two fingers: a tree whose nodes
// are not objects.
const char* const menuDocument = R"(
// The directional menu.
[
  { "nodes": [
      { "label": "Top", "children": [] },
      { "label": "Right" },
      { "label": "Bottom", "children": [
          { "label": "Move", "command": "move" },
          { "label": "Delete", "opcode": 17 },
          { "label": "Nothing" },
          { "label": 5, "command": ["x"], "opcode": "17" } ] },
      { "children": "none" },
      { "label": "Fifth, ignored" } ] },
  { "nodes": [ 1, "two", null, [] ] }
]
)";

struct CommandCase {
    const char* what;
    int fingers, node, leaf;
    int result;
    const char* command;
};

class MenuObjectTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(menu.LoadData(menuDocument, strlen(menuDocument))); }

    std::vector<std::string> nodes(int fingers)
    {
        std::string labels[4];
        EXPECT_TRUE(menu.GetNodes(fingers, labels));
        return {labels, labels + 4};
    }

    MenuObject menu;
};

TEST_F(MenuObjectTest, CommandsFollowTheLeaf)
{
    const CommandCase cases[] = {
        {"command leaf", 0, 2, 0, 0, "move"},
        {"opcode leaf", 0, 2, 1, 17, "NullCode9482"},
        {"empty leaf", 0, 2, 2, -1, "NullCode9482"},
        {"members of the wrong type", 0, 2, 3, -1, "NullCode9482"},
        {"children not an array", 0, 3, 0, -1, "NullCode9482"},
        {"node without children", 0, 1, 0, -1, "NullCode9482"},
        {"leaf past the end", 0, 2, 4, -1, "NullCode9482"},
        {"negative finger count", -1, 2, 0, -1, "NullCode9482"},
        {"negative leaf", 0, 2, -5, -1, "NullCode9482"},
        {"huge node", 0, 2000000000, 0, -1, "NullCode9482"},
        {"node not an object", 1, 0, 0, -1, "NullCode9482"},
        {"missing tree", 7, 0, 0, -1, "NullCode9482"},
        {"no finger count", 99, 2, 0, -1, "untouched"},
        {"no node", 0, 99, 0, -1, "untouched"},
        {"no leaf", 0, 2, 99, -1, "untouched"},
    };
    for (const CommandCase& c : cases) {
        std::string command = "untouched";
        EXPECT_EQ(menu.GetCommand(c.fingers, c.node, c.leaf, command), c.result) << c.what;
        EXPECT_EQ(command, c.command) << c.what;
    }
}

TEST_F(MenuObjectTest, LabelsOfMissingEntriesAreOops)
{
    EXPECT_EQ(nodes(0), (std::vector<std::string>{"Top", "Right", "Bottom", "oops"}));
    EXPECT_EQ(nodes(1), (std::vector<std::string>(4, "oops")));
    EXPECT_EQ(nodes(-3), (std::vector<std::string>(4, "oops")));

    std::string leaves[4];
    EXPECT_TRUE(menu.GetLeafs(0, 2, leaves));
    EXPECT_EQ(std::vector<std::string>(leaves, leaves + 4),
              (std::vector<std::string>{"Move", "Delete", "Nothing", "oops"}));
    EXPECT_TRUE(menu.GetLeafs(0, 3, leaves));
    EXPECT_EQ(std::vector<std::string>(leaves, leaves + 4), (std::vector<std::string>(4, "oops")));

    std::string label;
    EXPECT_TRUE(menu.GetLabel(0, 2, 1, label));
    EXPECT_EQ(label, "Delete");
    EXPECT_TRUE(menu.GetLabel(0, 99, 1, label));
    EXPECT_EQ(label, "oops");
}

// Opcode 0 would tell the caller to run the placeholder text as a command.
TEST(MenuObject, OpcodesThatAreNotPositiveMeanNothingToDo)
{
    const std::pair<const char*, int> cases[] = {
        {"0", -1}, {"-4", -1}, {"101", 101}, {"17.0", 17}, {"17.5", -1}, {"4294967296", -1}, {"true", -1},
    };
    for (const auto& [opcode, result] : cases) {
        std::string document = std::string(R"([{"nodes":[{"children":[{"opcode":)") + opcode + "}]}]}]";
        MenuObject menu;
        ASSERT_TRUE(menu.LoadData(document.data(), document.size())) << opcode;
        std::string command;
        EXPECT_EQ(menu.GetCommand(0, 0, 0, command), result) << opcode;
    }
}

TEST(MenuObject, DocumentsThatAreNotMenusAnswerAsEmpty)
{
    const std::pair<std::string, bool> cases[] = {
        {"", false},
        {"not json", false},
        {"[{\"nodes\": [", false},
        {std::string(100000, '['), false},
        {"42", true},
        {"\"text\"", true},
        {"{\"nodes\": []}", true},
        {std::string(500, '[') + std::string(500, ']'), true},
    };
    for (const auto& [document, parses] : cases) {
        MenuObject menu;
        EXPECT_EQ(menu.LoadData(document.data(), document.size()), parses) << document.substr(0, 20);
        std::string labels[4];
        EXPECT_TRUE(menu.GetNodes(0, labels));
        EXPECT_EQ(labels[0], "oops");
        std::string command;
        EXPECT_EQ(menu.GetCommand(0, 0, 0, command), -1);
        EXPECT_EQ(command, "NullCode9482");
    }
}

TEST(MenuObject, ANewDocumentReplacesTheOld)
{
    MenuObject menu;
    std::string first = R"([{"nodes":[{"children":[{"command":"first"}]}]}])";
    ASSERT_TRUE(menu.LoadData(first.data(), first.size()));
    EXPECT_FALSE(menu.LoadData("garbage", 7));
    std::string command;
    EXPECT_EQ(menu.GetCommand(0, 0, 0, command), -1);
    EXPECT_FALSE(menu.LoadData(nullptr, 10));
}

} // namespace
