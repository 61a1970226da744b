// What loading, polling and unloading the plug-in hand to the SDK, in order.
#include "StandInMaya.h"
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <json/json.h>

#include <thread>

namespace {

using QueloTest::StandInMaya;

const std::string kSetItems
    = "[{\"title\":\"Redo\",\"description\":\"\",\"actionCode\":\"redo\",\"domain\":\"maya\"},"
      "{\"title\":\"Control\",\"description\":\"\",\"actionCode\":\"9:0,control\",\"domain\":\"system\"},"
      "{\"title\":\"Space\",\"description\":\"\",\"actionCode\":\"7:32:space\",\"domain\":\"system\"},"
      "{\"title\":\"Shift\",\"description\":\"\",\"actionCode\":\"9:0:shift\",\"domain\":\"system\"},"
      "{\"title\":\"Undo\",\"description\":\"\",\"actionCode\":\"undo\",\"domain\":\"maya\"},"
      "{\"title\":\"Delete\",\"description\":\"\",\"actionCode\":\"doDelete\",\"domain\":\"maya\"},"
      "{\"title\":\"Ctrl+Alt\",\"description\":\"\",\"actionCode\":\"9:0:ctrlal\",\"domain\":\"system\"},"
      "{\"title\":\"Escape\",\"description\":\"\",\"actionCode\":\"7:27:escape\",\"domain\":\"system\"}]";

const std::vector<std::pair<std::string, std::string>> kDefaultItems = {
    { "Cone", "setToolTo CreateNurbsConeCtx" },
    { "Sphere", "setToolTo CreateNurbsSphereCtx" },
    { "Cylinder", "setToolTo CreateNurbsCylinderCtx" },
    { "Cube", "setToolTo CreateNurbsCubeCtx" },
    { "Move", "setToolTo moveSuperContext" },
    { "Rotate", "setToolTo RotateSuperContext" },
    { "Scale", "setToolTo scaleSuperContext" },
    { "Manipulator", "setToolTo xformManipContext" },
    { "Lasso", "setToolTo lassoSelectContext" },
    { "Delete", "doDelete" },
    { "Undo", "undo" },
    { "Redo", "redo" },
    { "Set Key Translate", "SetKeyTranslate" },
    { "Set Key Rotate", "SetKeyRotate" },
    { "Set Key Scale", "SetKeyScale" },
    { "Set Key", "SetKey" },
};

std::vector<std::string> loadSequence(const std::string& menu)
{
    std::vector<std::string> lines = { "construct\t" + std::string(QUELO_FAKE_SDK_DIR) + "/lib/QueloSDK.so",
        "setPluginName\tmaya", "setExecutionThread\tcaller", "setWillHandleScreenshots", "registerMenuJSON\t" + menu,
        "startPlugin", "deliverDefaultActionItemSet\tMaya Basic\tBasic Maya menu\t" + kSetItems + "\t" };
    for (const auto& [title, code] : kDefaultItems)
        lines.push_back("deliverActionItem\t" + title + "\t\t" + code + "\tmaya\t1");
    return lines;
}

std::string menuOf(const std::vector<std::string>& lines)
{
    for (const std::string& line : lines)
        if (line.rfind("registerMenuJSON\t", 0) == 0)
            return line.substr(17);
    return std::string();
}

class MayaLoading : public ::testing::Test {
protected:
    void start()
    {
        ASSERT_TRUE(maya.start("201203", { "LD_LIBRARY_PATH=" + std::string(QUELO_FAKE_SDK_DIR) + "/lib" }));
        ASSERT_TRUE(QueloTest::waitUntil([this] { return maya.sdkLines().size() >= loadSequence("").size(); }));
    }

    // Recent items delivered so far.
    std::vector<std::string> recentItems()
    {
        std::vector<std::string> items;
        for (const std::string& line : maya.sdkLines())
            if (line.rfind("deliverActionItem\t", 0) == 0 && line.back() == '0')
                items.push_back(line);
        return items;
    }

    QueloTest::TempHome home;
    StandInMaya maya { home.path() };
};

TEST_F(MayaLoading, HandsTheSdkItsNameMenuSetAndDefaultsInOrder)
{
    start();
    std::vector<std::string> lines = maya.sdkLines();
    EXPECT_EQ(lines, loadSequence(menuOf(lines)));
    std::vector<StandInMaya::Command> commands = maya.commands();
    ASSERT_FALSE(commands.empty());
    EXPECT_EQ(commands[0].text, "commandEcho -filter {\"track\", \"dolly\", \"tumble\", \"repeatLast\"};");
    EXPECT_FALSE(commands[0].display);
    EXPECT_FALSE(commands[0].undo);
    EXPECT_EQ(maya.quit(), 0);
    EXPECT_EQ(maya.sdkLines().back(), "release");
}

TEST_F(MayaLoading, MenuDocumentHoldsTheOneFingerTree)
{
    start();
    Json::Value root;
    std::string menu = menuOf(maya.sdkLines());
    std::unique_ptr<Json::CharReader> reader(Json::CharReaderBuilder().newCharReader());
    ASSERT_TRUE(reader->parse(menu.data(), menu.data() + menu.size(), &root, nullptr)) << menu;
    ASSERT_TRUE(root.isArray());
    ASSERT_EQ(root.size(), 1u);
    const Json::Value& tree = root[0];
    EXPECT_EQ(tree["type"], "menu_tree");
    EXPECT_EQ(tree["fingers"], 1);
    EXPECT_EQ(tree["label"], "One Finger Menu");
    EXPECT_EQ(tree["opcode"], 210);
    const char* positions[] = { "top", "right", "bottom", "left" };
    const char* nodes[] = { "Surfaces", "Translations", "Edit", "Animation" };
    const char* labels[] = { "Cone", "Sphere", "Cylinder", "Cube", "Move", "Rotate", "Scale", "Manipulator", "Lasso",
        "Redo", "Delete", "Undo", "Move Key", "Rotate Key", "Scale Key", "Set Key" };
    const char* commands[]
        = { "setToolTo CreateNurbsConeCtx", "setToolTo CreateNurbsSphereCtx", "setToolTo CreateNurbsCylinderCtx",
              "setToolTo CreateNurbsCubeCtx", "setToolTo moveSuperContext", "setToolTo RotateSuperContext",
              "setToolTo scaleSuperContext", "setToolTo xformManipContext", "setToolTo lassoSelectContext", "redo",
              "doDelete", "undo", "SetKeyTranslate", "SetKeyRotate", "SetKeyScale", "SetKey" };
    const int opcodes[] = { 100, 101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 111, 108, 109, 110, 111 };
    ASSERT_EQ(tree["nodes"].size(), 4u);
    for (int n = 0; n < 4; ++n) {
        const Json::Value& node = tree["nodes"][n];
        EXPECT_EQ(node["type"], "node");
        EXPECT_EQ(node["position"], positions[n]);
        EXPECT_EQ(node["label"], nodes[n]);
        EXPECT_EQ(node["opcode"], 211 + n);
        ASSERT_EQ(node["children"].size(), 4u);
        for (int l = 0; l < 4; ++l) {
            const Json::Value& leaf = node["children"][l];
            EXPECT_EQ(leaf["type"], "leaf");
            EXPECT_EQ(leaf["position"], positions[l]);
            EXPECT_EQ(leaf["label"], labels[n * 4 + l]);
            EXPECT_EQ(leaf["command"], commands[n * 4 + l]);
            EXPECT_EQ(leaf["opcode"], opcodes[n * 4 + l]);
        }
    }
    EXPECT_EQ(maya.quit(), 0);
}

TEST_F(MayaLoading, EachNewRepeatableCommandBecomesOneRecentItem)
{
    start();
    struct Step {
        std::string command;
        std::string title;
    };
    // The title is the last run of ASCII letters; a text without letters has none.
    const std::vector<Step> steps = { { "polySphere", "polySphere" }, { "polyCube -w 1 -h 1;", "h" },
        { "print \"it's\\\\\";", "s" }, { "12 + 3;", "" }, { "setToolTo moveSuperContext", "moveSuperContext" } };
    std::vector<std::string> expected;
    for (const Step& step : steps) {
        ASSERT_TRUE(maya.send("repeatLast " + step.command));
        expected.push_back("deliverActionItem\t" + step.title + "\t\t" + step.command + "\tmaya\t0");
        ASSERT_TRUE(QueloTest::waitUntil([&] { return recentItems().size() == expected.size(); })) << step.command;
    }
    // The same text again, or a failing query, offers nothing new.
    ASSERT_TRUE(maya.send("repeatLast-fail"));
    size_t polls = maya.commands(true).size();
    ASSERT_TRUE(QueloTest::waitUntil([&] { return maya.commands(true).size() >= polls + 3; }));
    ASSERT_TRUE(maya.send("repeatLast setToolTo moveSuperContext"));
    polls = maya.commands(true).size();
    ASSERT_TRUE(QueloTest::waitUntil([&] { return maya.commands(true).size() >= polls + 3; }));
    EXPECT_EQ(recentItems(), expected);
    for (const StandInMaya::Command& command : maya.commands(true))
        if (command.text == "repeatLast -q") {
            EXPECT_EQ(command.thread, "main");
            EXPECT_FALSE(command.display || command.undo);
        }
    EXPECT_EQ(maya.quit(), 0);
}

TEST_F(MayaLoading, UnloadingStopsTheTimerAndReloadingStartsOver)
{
    start();
    ASSERT_TRUE(maya.send("repeatLast polySphere"));
    ASSERT_TRUE(QueloTest::waitUntil([&] { return recentItems().size() == 1; }));
    ASSERT_TRUE(maya.send("unload"));
    EXPECT_EQ(maya.sdkLines().back(), "release");
    EXPECT_EQ(maya.hostLines().at(maya.hostLines().size() - 2), "unloaded");
    size_t polls = maya.commands(true).size();
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    EXPECT_EQ(maya.commands(true).size(), polls) << "no timer after unloading";
    // Deliveries queued before the release may still run its code.
    std::string maps = maya.mappings();
    EXPECT_NE(maps.find(std::string(QUELO_FAKE_SDK_DIR) + "/lib/QueloSDK.so"), std::string::npos)
        << "QueloSDK stays mapped after unloading";
    EXPECT_EQ(maps.find("/201203/QueloMaya.so"), std::string::npos) << "the host did unload the plug-in";

    // A fresh load starts with an empty last command, so the same text is offered again.
    ASSERT_TRUE(maya.send("load"));
    ASSERT_TRUE(QueloTest::waitUntil([&] { return recentItems().size() == 2; }));
    EXPECT_EQ(recentItems()[1], "deliverActionItem\tpolySphere\t\tpolySphere\tmaya\t0");
    size_t constructs = 0;
    for (const std::string& line : maya.sdkLines())
        constructs += line.rfind("construct\t", 0) == 0;
    EXPECT_EQ(constructs, 2u);
    EXPECT_EQ(maya.quit(), 0);
}

} // namespace
