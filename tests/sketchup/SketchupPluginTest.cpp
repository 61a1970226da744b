// The SketchUp plug-in and its socket server with the test as the relay: a
// client on "QueloServerPluginSketchup" that reads command texts and writes
// reports. This binary has no menu resource beside it.
#include "OverlayRecording.h"
#include "QueloLocalPipe.h"
#include "QueloServerPluginSketchupPipe.h"
#include "RoutingTestSupport.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <thread>

using namespace RoutingTest;
using namespace QueloMessages;
using namespace std::chrono_literals;

namespace {

const unsigned kSketchupPid = 4242;

class SketchupPluginTest : public RoutingFixture {
protected:
    void SetUp() override
    {
        RoutingFixture::SetUp();
        runDirectory = home.path() + "/run";
        mkdir(runDirectory.c_str(), 0700);
        setenv("XDG_RUNTIME_DIR", runDirectory.c_str(), 1);
        plugin = std::make_unique<QueloServerPluginSketchupPipe>();
        plugin->start();
        relay = connectRelay();
        ASSERT_NE(relay, nullptr);
        server().updatePID(kSketchupPid);
    }

    void TearDown() override
    {
        relay.reset();
        plugin.reset();
        RoutingFixture::TearDown();
    }

    std::unique_ptr<QueloLocalPipe> connectRelay()
    {
        std::unique_ptr<QueloLocalPipe> client;
        QueloTest::waitUntil(
            [&] {
                client.reset(QueloLocalPipe::connect("QueloServerPluginSketchup", kSketchupPid));
                return client != nullptr;
            },
            5s);
        if (client && !QueloTest::waitUntil([&] { return plugin->recognizePID(kSketchupPid); }, 5s))
            client.reset();
        return client;
    }

    std::string nextText(std::chrono::milliseconds within = 3000ms) { return nextText(*relay, received, within); }

    // The next command text on that relay, without its "%"; "" when none
    // comes in time.
    static std::string nextText(QueloLocalPipe& from, std::string& received, std::chrono::milliseconds within)
    {
        auto deadline = std::chrono::steady_clock::now() + within;
        while (std::chrono::steady_clock::now() < deadline) {
            size_t end = received.find('%');
            if (end != std::string::npos) {
                std::string text = received.substr(0, end);
                received.erase(0, end + 1);
                return text;
            }
            char bytes[512];
            unsigned long long count = 0;
            if (!from.read(bytes, sizeof(bytes), count))
                break;
            received.append(bytes, count);
            if (count == 0)
                std::this_thread::sleep_for(5ms);
        }
        return "";
    }

    void report(const std::string& bytes)
    {
        unsigned long long written = 0;
        ASSERT_TRUE(relay->write(const_cast<char*>(bytes.data()), bytes.size(), written));
        ASSERT_EQ(written, bytes.size());
    }

    std::vector<SentMessage> sentOfType(MessageType type)
    {
        std::vector<SentMessage> found;
        for (const SentMessage& sent : link->snapshot())
            if (sent.type == type)
                found.push_back(sent);
        return found;
    }

    bool pan()
    {
        QueloMessage message;
        message.set_gesture(PanGesture);
        message.mutable_pan()->set_numberoftouches(2);
        QueloPBStream::QueloPBStreamMessage raw;
        return plugin->handleQueloMessage(message, raw);
    }

    bool screenshot(unsigned deviceId, uint64_t requestId)
    {
        ScreenshotMessage request;
        request.set_requestid(requestId);
        request.set_deviceid(deviceId);
        QueloPBStream::QueloPBStreamMessage raw;
        return plugin->handleScreenshotMessage(request, raw);
    }

    std::string runDirectory;
    std::unique_ptr<QueloServerPluginSketchupPipe> plugin;
    std::unique_ptr<QueloLocalPipe> relay;
    std::string received;
};

TEST_F(SketchupPluginTest, AScreenshotReportAnswersTheLatestRequestWithItsFile)
{
    ASSERT_TRUE(screenshot(5, 50));
    ASSERT_TRUE(screenshot(6, 60));
    std::string path = runDirectory + "/sketchup_img.png";
    EXPECT_EQ(nextText(), "_ScreenShot(\"" + path + "\",1024,768,1.000000);");
    EXPECT_EQ(nextText(), "_ScreenShot(\"" + path + "\",1024,768,1.000000);");
    QueloTest::writeFile(path, "image");

    // Cut in two writes, as a socket may deliver it.
    report("{\"messa");
    std::this_thread::sleep_for(100ms);
    report("ge\":1}");
    ASSERT_TRUE(QueloTest::waitUntil([&] { return !sentOfType(MessageScreenshotMessage).empty(); }, 5s));
    auto answers = sentOfType(MessageScreenshotMessage);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_FALSE(answers[0].broadcast);
    EXPECT_EQ(answers[0].deviceId, 6);
    ScreenshotMessage answer = answers[0].as<ScreenshotMessage>();
    EXPECT_EQ(answer.requestid(), 60u);
    EXPECT_EQ(answer.response().filename(), "sketchup_img.png");
    EXPECT_EQ(answer.response().filepath(), path);
    ASSERT_NE(answer.response().fileref(), 0u);
    EXPECT_NE(server().fileWithReference(answer.response().fileref()), nullptr);
}

TEST_F(SketchupPluginTest, OfferedItemsAreBroadcastAndBadReportsChangeNothing)
{
    // An empty title, wrong types, noise and a non-object: none pushes.
    report("{\"message\":4,\"title\":\"\",\"action\":\"$a:$\"} junk [1] {\"message\":\"4\"}"
           "{\"message\":4,\"title\":5,\"action\":\"$b:$\"}{\"message\":4,\"title\":\"T\"");
    // The rest of the last object, and a second one in the same write.
    report(",\"action\":\"$one:$\"}{\"message\":4,\"title\":\"U\",\"action\":\"$two:$\"}");
    ASSERT_TRUE(QueloTest::waitUntil([&] { return sentOfType(MessageActionItemPushMessage).size() >= 2; }, 5s));
    std::this_thread::sleep_for(100ms);
    auto pushes = sentOfType(MessageActionItemPushMessage);
    ASSERT_EQ(pushes.size(), 2u);
    const char* codes[] = { "$one:$", "$two:$" };
    for (size_t i = 0; i < pushes.size(); ++i) {
        EXPECT_TRUE(pushes[i].broadcast);
        ActionItemPushMessage push = pushes[i].as<ActionItemPushMessage>();
        ASSERT_EQ(push.actionitems_size(), 1);
        EXPECT_FALSE(push.defaultitem());
        EXPECT_EQ(push.actionitems(0).domain(), "sketchup");
        EXPECT_EQ(push.actionitems(0).actioncode(), codes[i]);
    }
    // The connection is still there.
    EXPECT_TRUE(pan());
    EXPECT_EQ(nextText(), "_pan(0,0,0,0,0);");
}

TEST_F(SketchupPluginTest, OnlySketchUpInFrontTakesMessages)
{
    ContextMessage context;
    EXPECT_TRUE(plugin->provideCurrentContext(context));
    EXPECT_EQ(context.activedomain(), "sketchup");
    EXPECT_TRUE(context.supportstapareas());
    // No menu resource here: no menu reference, no command for a leaf.
    EXPECT_EQ(context.menufileref(), 0u);
    MenuMessage leaf;
    leaf.set_numfingers(MenuMessage::MenuNumFingersOne);
    leaf.set_nodedirection(MenuMessage::MenuDirectionTop);
    leaf.set_leafdirection(MenuMessage::MenuDirectionTop);
    leaf.set_state(MenuMessage::MenuStateExecute);
    QueloPBStream::QueloPBStreamMessage raw;
    EXPECT_TRUE(plugin->handleMenuMessage(leaf, raw));

    server().updatePID(kSketchupPid + 1);
    EXPECT_FALSE(plugin->willConsumePanCommand());
    EXPECT_FALSE(pan());
    EXPECT_FALSE(plugin->handleMenuMessage(leaf, raw));
    ContextMessage other;
    EXPECT_FALSE(plugin->provideCurrentContext(other));

    // A second relay of the same SketchUp: once it is listed, the one
    // accepted last is active.
    server().updatePID(kSketchupPid);
    std::unique_ptr<QueloLocalPipe> first = std::move(relay);
    std::string firstReceived;
    relay = connectRelay();
    ASSERT_NE(relay, nullptr);
    ASSERT_TRUE(QueloTest::waitUntil([&] { return pan() && nextText(300ms) == "_pan(0,0,0,0,0);"; }, 5s));
    while (!nextText(*first, firstReceived, 300ms).empty()) { }
    EXPECT_TRUE(pan());
    EXPECT_EQ(nextText(), "_pan(0,0,0,0,0);");
    EXPECT_EQ(nextText(*first, firstReceived, 300ms), "");
}

// Every context provision closes the menu overlay and the action-item image
// overlay, whoever is in front; only with SketchUp in front does the plug-in
// then answer with SketchUp's context.
TEST_F(SketchupPluginTest, EveryContextProvisionClosesBothOverlays)
{
    const struct {
        const char* front;
        unsigned pid;
        bool answer;
    } fronts[] = {
        { "SketchUp", kSketchupPid, true },
        { "another application", kSketchupPid + 1, false },
    };
    OverlayRecorder recorder;
    for (const auto& front : fronts) {
        server().updatePID(front.pid);
        recorder.clear();
        ContextMessage context;
        EXPECT_EQ(plugin->provideCurrentContext(context), front.answer) << front.front;
        // A context rebuild that the relay's connection started may add its
        // own closings; nothing else may show.
        std::vector<OverlayCall> menus = recorder.callsNamed("Overlay::ShowOverlay");
        std::vector<OverlayCall> images = recorder.callsNamed("RingOverlay::ShowOverlay");
        EXPECT_FALSE(menus.empty()) << front.front;
        for (const OverlayCall& call : menus)
            EXPECT_EQ(call.numbers, (std::vector<long long> { 99, 99, 99, MenuMessage::MenuStateCancel })) << front.front;
        EXPECT_FALSE(images.empty()) << front.front;
        for (const OverlayCall& call : images)
            EXPECT_EQ(call.numbers, std::vector<long long> { 0 }) << front.front;
    }
}

// SketchUp's ring set and catalogue as a tablet that connects receives them,
// every row in order.
TEST_F(SketchupPluginTest, TheDefaultsReachATabletRowForRow)
{
    // Title, action code and domain of each item.
    const std::vector<std::string> ring = {
        "Redo|$editRedo:$|sketchup",
        "Control|9:0,control|system",
        "Space|7:32:space|system",
        "Shift|9:0:shift|system",
        "Undo|$editUndo:$|sketchup",
        "Delete|$editDelete:$|sketchup",
        "Ctrl+Alt|9:0:ctrlal|system",
        "Escape|7:27:escape|system",
    };
    const std::vector<std::string> catalogue = {
        "Free Hand|$selectFreehandTool:$|sketchup",
        "Rectangle|$selectRectangleTool:$|sketchup",
        "Line|$selectLineTool:$|sketchup",
        "Circle|$selectCircleTool:$|sketchup",
        "Push/Pull|$selectPushPullTool:$|sketchup",
        "Paint|$selectPaintTool:$|sketchup",
        "Redo|$editRedo:$|sketchup",
        "Delete|$editDelete:$|sketchup",
        "Undo|$editUndo:$|sketchup",
        "viewShowAxes|$viewShowAxes:$|sketchup",
        "viewShowHidden|$viewShowHidden:$|sketchup",
        "viewZoomExtents|$viewZoomExtents:$|sketchup",
        "viewZoomToSelection|$viewZoomToSelection:$|sketchup",
        "renderWireframe|$renderWireframe:$|sketchup",
        "renderHiddenLine|$renderHiddenLine:$|sketchup",
        "renderMonochrome|$renderMonochrome:$|sketchup",
        "renderShaded|$renderShaded:$|sketchup",
        "renderTextures|$renderTextures:$|sketchup",
        "pageAdd|$pageAdd:$|sketchup",
        "pageDelete|$pageDelete:$|sketchup",
        "pageUpdate|$pageUpdate:$|sketchup",
        "pageNext|$pageNext:$|sketchup",
        "pagePrevious|$pagePrevious:$|sketchup",
    };
    auto rows = [](const google::protobuf::RepeatedPtrField<ActionItem>& items) {
        std::vector<std::string> result;
        for (const ActionItem& item : items) {
            EXPECT_EQ(item.version(), 1u) << item.title();
            EXPECT_EQ(item.description(), "") << item.title();
            result.push_back(item.title() + "|" + item.actioncode() + "|" + item.domain());
        }
        return result;
    };

    const int device = 9;
    server().deviceDomainDatabaseRequest(device);
    ActionItemSetPushMessage setPush;
    ActionItemPushMessage defaults;
    for (const SentMessage& sent : link->snapshot()) {
        if (sent.deviceId != device)
            continue;
        if (sent.type == MessageActionItemSetPushMessage) {
            ActionItemSetPushMessage push = sent.as<ActionItemSetPushMessage>();
            if (push.actionitemset_size() > 0 && push.actionitemset(0).domain() == "sketchup")
                setPush = push;
        } else if (sent.type == MessageActionItemPushMessage) {
            ActionItemPushMessage push = sent.as<ActionItemPushMessage>();
            if (push.defaultitem() && push.actionitems_size() > 0 && push.actionitems(0).domain() == "sketchup")
                defaults = push;
        }
    }
    ASSERT_EQ(setPush.actionitemset_size(), 1);
    const ActionItemSet& set = setPush.actionitemset(0);
    EXPECT_EQ(set.uuid(), "sketchup.default");
    EXPECT_EQ(set.version(), 1u);
    EXPECT_EQ(set.title(), "Sketchup default");
    EXPECT_EQ(set.description(), "Default Sketchup Menu");
    EXPECT_EQ(set.menutype(), ActionItemSet::ActionMenuSetRingMenu);
    EXPECT_EQ(rows(set.actionitems()), ring);
    EXPECT_EQ(rows(defaults.actionitems()), catalogue);
}

} // namespace
