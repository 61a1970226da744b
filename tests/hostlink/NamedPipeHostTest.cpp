// What host plug-ins send: registrations and the context they give, pushes,
// screenshot answers, menu contexts, and frames that end a connection.
#include "NamedPipeTestSupport.h"
#include "QueloPBFile.h"

#include <atomic>
#include <thread>

using namespace HostLinkTest;

namespace {

const unsigned kHostPid = 5200;
const char kMenu[] = R"({"menu":"m"})";

QueloMessages::ContextMessage lastContext(const std::vector<SentMessage>& contexts)
{
    EXPECT_FALSE(contexts.empty());
    return contexts.empty() ? QueloMessages::ContextMessage() : contexts.back().as<QueloMessages::ContextMessage>();
}

QueloMessages::PluginRegistrationMessage registrationWithMenu(const std::string& name)
{
    QueloMessages::PluginRegistrationMessage message = registration(name);
    message.mutable_capabilities()->set_supportstapareas(true);
    std::unique_ptr<QueloMessages::FileResponseMessage> menu(
        QueloPBFile::createFileResponseMessage(0, "menu.json", kMenu, sizeof(kMenu) - 1, true));
    message.mutable_menuinlinedata()->CopyFrom(*menu);
    return message;
}

class NamedPipeHostTest : public NamedPipeFixture {
protected:
    void registerAs(QueloLocalPipe& host, const QueloMessages::PluginRegistrationMessage& message)
    {
        ASSERT_TRUE(writeAll(host, frameBytes(QueloMessages::MessagePluginRegistrationMessage, message)));
        ASSERT_TRUE(waitUntil([&] { return plugin->pluginName() == message.pluginname(); }));
    }
    std::vector<SentMessage> contexts() { return sentOfType(QueloMessages::MessageContextMessage); }
};

} // namespace

TEST_F(NamedPipeHostTest, RegistrationGivesTheContextAndItsMenuIsLoadedOnceAndFetchable)
{
    auto host = hostInFront(kHostPid);
    registerAs(*host, registrationWithMenu("maya"));
    ASSERT_TRUE(waitUntil([&] { return lastContext(contexts()).activedomain() == "maya"; }));
    QueloMessages::ContextMessage context = lastContext(contexts());
    EXPECT_EQ(context.activeprocessid(), kHostPid);
    EXPECT_TRUE(context.supportstapareas());
    ASSERT_NE(context.menufileref(), 0u);

    server().updateContext();
    std::vector<OverlayCall> loads = overlays.callsNamed("Overlay::loadMenuData");
    ASSERT_EQ(loads.size(), 1u) << "the same menu is loaded once";
    EXPECT_EQ(loads[0].text, kMenu);
    EXPECT_FALSE(recorded("Overlay::ShowOverlay").empty());
    EXPECT_EQ(recorded("Overlay::ShowOverlay").back(), (std::vector<long long>{99, 99, 99, 2}));
    EXPECT_EQ(overlays.callsNamed("RingOverlay::ShowOverlay").back().numbers, std::vector<long long>{0});

    QueloMessages::FileRequestMessage request;
    request.set_requestid(3);
    request.set_fileref(context.menufileref());
    QueloPBStream::QueloPBStreamMessage raw;
    QueloPBFileOOBStream* chunks = nullptr;
    QueloMessages::FileResponseMessage answer = server().handleFileRequestMessage(request, raw, &chunks, 7);
    EXPECT_EQ(answer.requeststatus(), 0u);
    QueloPBFile fetched(answer);
    ASSERT_NE(fetched.bytes(), nullptr);
    EXPECT_EQ(std::string(fetched.bytes(), fetched.size()), kMenu);
}

TEST_F(NamedPipeHostTest, ASecondRegistrationReplacesTheFirstButKeepsItsMenu)
{
    auto host = hostInFront(kHostPid);
    registerAs(*host, registrationWithMenu("first"));
    ASSERT_TRUE(waitUntil([&] { return lastContext(contexts()).activedomain() == "first"; }));
    unsigned menuRef = lastContext(contexts()).menufileref();
    ASSERT_NE(menuRef, 0u);

    registerAs(*host, registration("second"));
    ASSERT_TRUE(waitUntil([&] { return lastContext(contexts()).activedomain() == "second"; }));
    QueloMessages::ContextMessage context = lastContext(contexts());
    EXPECT_FALSE(context.supportstapareas()) << "the capability follows the new registration";
    EXPECT_EQ(context.menufileref(), menuRef) << "the first menu stays registered";

    host.reset();
    ASSERT_TRUE(waitUntil([&] { return pluginAnalytics.events().size() == 3; }));
    std::vector<PluginAnalytics::Event> events = pluginAnalytics.events();
    EXPECT_EQ(events[0].kind + events[0].name, "startfirst");
    EXPECT_EQ(events[1].kind + events[1].name, "startsecond");
    EXPECT_EQ(events[2].kind + events[2].name, "stopsecond");
    EXPECT_EQ(events[1].id.size(), 36u);
    EXPECT_NE(events[0].id, events[1].id);
    EXPECT_EQ(events[2].id, events[1].id) << "only the second id is stopped";
}

TEST_F(NamedPipeHostTest, AHostThatNeverRegistersIsStoppedWithEmptyIdAndName)
{
    auto host = hostInFront(kHostPid);
    ASSERT_TRUE(waitUntil([&] { return lastContext(contexts()).activeprocessid() == kHostPid; }));
    QueloMessages::ContextMessage context = lastContext(contexts());
    EXPECT_EQ(context.activedomain(), "system");
    EXPECT_EQ(context.menufileref(), 0u);
    EXPECT_EQ(plugin->pluginName(), "");
    host.reset();
    ASSERT_TRUE(waitUntil([&] { return pluginAnalytics.events().size() == 1; }));
    EXPECT_EQ(pluginAnalytics.events()[0].kind, "stop");
    EXPECT_EQ(pluginAnalytics.events()[0].id, "");
    EXPECT_EQ(pluginAnalytics.events()[0].name, "");
}

TEST_F(NamedPipeHostTest, PushesFromAHostNotInFrontAreStoredAndBroadcastAndOtherKindsDropped)
{
    auto host = connectListedHost(kHostPid);
    QueloMessages::ActionItemSetPushMessage sets;
    sets.set_timestamp(0);
    QueloMessages::ActionItemSet* set = sets.add_actionitemset();
    set->set_uuid("set-1");
    set->set_domain("maya");
    set->set_title("Maya set");
    QueloMessages::ActionItemPushMessage items;
    items.set_timestamp(0);
    items.set_defaultitem(true);
    QueloMessages::ActionItem* item = items.add_actionitems();
    item->set_domain("maya");
    item->set_title("Extrude");
    item->set_actioncode("extrude");
    QueloMessages::KeyboardMessage stray;
    stray.set_asciikey('x');

    ASSERT_TRUE(writeAll(*host, frameBytes(QueloMessages::MessageKeyboardMessage, stray)));
    ASSERT_TRUE(writeAll(*host, frameBytes(QueloMessages::MessageActionItemSetPushMessage, sets)));
    ASSERT_TRUE(writeAll(*host, frameBytes(QueloMessages::MessageActionItemPushMessage, items)));
    ASSERT_TRUE(waitUntil([&] { return !sentOfType(QueloMessages::MessageActionItemPushMessage).empty(); }));

    std::vector<SentMessage> sent = link->snapshot();
    std::vector<std::pair<int, bool>> kinds;
    for (const SentMessage& message : sent) {
        if (message.type != QueloMessages::MessageContextMessage)
            kinds.push_back({message.type, message.broadcast});
    }
    EXPECT_EQ(kinds, (std::vector<std::pair<int, bool>>{{17, true}, {18, true}})) << "the key frame is dropped";
    EXPECT_EQ(sent.back().as<QueloMessages::ActionItemPushMessage>().actionitems(0).actioncode(), "extrude");

    {
        std::lock_guard<std::mutex> guard(link->lock);
        link->messages.clear();
    }
    server().deviceDomainDatabaseRequest(3);
    std::vector<SentMessage> database = link->snapshot();
    ASSERT_GE(database.size(), 3u);
    bool stored = false;
    for (const SentMessage& message : database) {
        if (message.type == QueloMessages::MessageActionItemSetPushMessage && message.deviceId == 3 &&
            message.as<QueloMessages::ActionItemSetPushMessage>().actionitemset_size() == 1)
            stored = message.as<QueloMessages::ActionItemSetPushMessage>().actionitemset(0).uuid() == "set-1";
    }
    EXPECT_TRUE(stored) << "the pushed set is in the database";
}

TEST_F(NamedPipeHostTest, AScreenshotAnswerReachesTheAskingTabletOnlyWhenItsImageExists)
{
    auto host = connectListedHost(kHostPid);
    std::string png = home.path() + "/shot.png";
    std::string content = std::string("\x89PNG\r\n\x1a\n", 8) + "host capture";
    QueloTest::writeFile(png, content);
    auto answer = [&](const std::string& path, uint64_t requestId) {
        QueloMessages::ScreenshotMessage message;
        message.set_timestamp(4321);
        message.set_requestid(requestId);
        message.set_deviceid(5);
        QueloMessages::ScreenshotMessage::Response* response = message.mutable_response();
        response->set_filename("shot.png");
        response->set_filepath(path);
        QueloMessages::QueloRect* area = response->mutable_capturearea();
        area->set_x(10);
        area->set_y(20);
        area->set_width(300);
        area->set_height(200);
        return frameBytes(QueloMessages::MessageScreenshotMessage, message);
    };
    ASSERT_TRUE(writeAll(*host, answer(home.path() + "/missing.png", 1)));
    ASSERT_TRUE(writeAll(*host, answer(png, 2)));
    syncThrough(*host);

    std::vector<SentMessage> answers = sentOfType(QueloMessages::MessageScreenshotMessage);
    ASSERT_EQ(answers.size(), 1u) << "the missing image sends nothing";
    EXPECT_FALSE(answers[0].broadcast);
    EXPECT_EQ(answers[0].deviceId, 5);
    QueloMessages::ScreenshotMessage sent = answers[0].as<QueloMessages::ScreenshotMessage>();
    EXPECT_EQ(sent.requestid(), 2u);
    EXPECT_EQ(sent.timestamp(), 4321u);
    std::string bytes;
    ASSERT_TRUE(server().copyFileBytes(sent.response().fileref(), bytes));
    EXPECT_EQ(bytes, content);
    EXPECT_EQ(recorded("QueloSketchServer::updateDeviceOverlayCenter"),
              (std::vector<std::vector<long long>>{{5, 10, 20, 300, 200}, {5, 10, 20, 300, 200}}));
}

TEST_F(NamedPipeHostTest, AMenuContextOpensTheOverlayEvenFromAHostNotInFront)
{
    auto host = connectListedHost(kHostPid);
    overlays.clear();
    for (const char* name : {"Other", "Menu"}) {
        QueloMessages::ContextMessage context;
        context.set_timestamp(0);
        context.set_activeprocessname(name);
        ASSERT_TRUE(writeAll(*host, frameBytes(QueloMessages::MessageContextMessage, context)));
    }
    syncThrough(*host);
    std::vector<OverlayCall> calls = overlays.calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].name, "Overlay::setDimensions");
    EXPECT_EQ(calls[1].name, "Overlay::ShowOverlay");
    EXPECT_EQ(calls[1].numbers, (std::vector<long long>{99, 99, 99, 1}));
}

TEST_F(NamedPipeHostTest, AFrameOverTheCapClosesThatConnectionOnly)
{
    auto bad = connectListedHost(kHostPid);
    auto good = connectListedHost(kHostPid + 1);
    ASSERT_TRUE(writeAll(*bad, std::string("\x10\xff\xff\xff\xff", 5)));
    EXPECT_TRUE(waitClosed(*bad, std::chrono::seconds(5)));
    syncThrough(*good);
}

// Each registration rebuilds the context on the connection's thread; the
// core's shutdown stops that thread meanwhile and still ends at once.
TEST(NamedPipeShutdownTest, RegistrationsRacingTheCoresShutdownDoNotHoldItUp)
{
    inFreshProcessWithin(std::chrono::seconds(10), [] {
        QueloTest::TempHome home;
        QueloServer& core = QueloServer::sharedServer();
        auto plugin = std::make_unique<QueloServerPluginNamedPipe>();
        plugin->start();
        auto host = connectHost(QueloPipeServer::kPipeName, kHostPid);
        ASSERT_NE(host, nullptr);
        core.updatePID(kHostPid);
        std::atomic<bool> sending{true};
        std::thread registering([&] {
            std::string frame = frameBytes(QueloMessages::MessagePluginRegistrationMessage, registration("racer"));
            while (sending && writeAll(*host, frame))
                std::this_thread::sleep_for(std::chrono::microseconds(200));
        });
        ASSERT_TRUE(waitUntil([&] { return plugin->pluginName() == "racer"; }));

        auto started = std::chrono::steady_clock::now();
        core.shutdown();
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
        sending = false;
        registering.join();
    });
}
