// A tablet against the whole server: the listener, a connection, the routing
// core and the system-input plug-in on a private X server.
#include "EndToEndTestSupport.h"
#include "EndToEndXWindow.h"
#include "QueloServer.h"
#include "QueloServerPlugin.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <mutex>
#include <thread>

namespace {

using namespace std::chrono_literals;
using QueloTest::firstValue;

const char kTabletUUID[] = "2B1C8E4A-0D7F-4C55-9A61-3E2F7B9D1A00";

using QueloTest::EndToEndTest;

TEST_F(EndToEndTest, ARememberedTabletDrivesTheDesktop)
{
    rememberTablet(kTabletUUID);
    QueloTest::EndToEndXWindow window;
    ASSERT_TRUE(window.open());
    ASSERT_TRUE(window.warpPointer(200, 200));

    auto results = QueloTest::runTabletScript(
        {std::to_string(listener->port()), "session", kTabletUUID, kMiniKey, kFullKey}, 40000);
    ASSERT_EQ(firstValue(results, "authenticated"), "1");

    // The pan moved the pointer by velocity / 20, and the tap clicked there.
    int x = 0;
    int y = 0;
    ASSERT_TRUE(window.pointer(x, y));
    EXPECT_EQ(x, 300);
    EXPECT_EQ(y, 250);
    XEvent event;
    ASSERT_TRUE(window.waitForEvent(ButtonPress, event, 2000ms));
    EXPECT_EQ(event.xbutton.button, 1u);
    EXPECT_EQ(event.xbutton.x_root, 300);
    EXPECT_EQ(event.xbutton.y_root, 250);
    ASSERT_TRUE(window.waitForEvent(KeyPress, event, 2000ms));
    EXPECT_EQ(window.keyName(event.xkey), "q");

    EXPECT_EQ(firstValue(results, "screenshot-request"), "5");
    EXPECT_EQ(firstValue(results, "screenshot-name"), "screenshot.png");
    EXPECT_NE(firstValue(results, "screenshot-png"), "none");
    EXPECT_NE(firstValue(results, "screenshot-png"), "(missing)");
    EXPECT_EQ(firstValue(results, "file-status"), "2");
    EXPECT_EQ(firstValue(results, "after-ping"), "0");
    EXPECT_EQ(firstValue(results, "done"), "1");
}

// Counts three-finger pans per tablet ahead of the system-input plug-in and
// checks that each tablet's arrive complete and in order.
class CountingPlugin : public QueloServerPlugin {
public:
    CountingPlugin() { init(); }

    int priority() override { return -1; }
    std::string pluginName() override { return "counter"; }
    void shutdown() override {}

    bool handleQueloMessage(QueloMessages::QueloMessage& message, QueloPBStream::QueloPBStreamMessage&) override
    {
        if (message.gesture() != QueloMessages::PanGesture || message.pan().numberoftouches() != 3)
            return false;
        std::lock_guard<std::mutex> guard(lock);
        int& next = nextSequence[message.pan().translationx()];
        if (message.pan().translationy() != next)
            ++outOfOrder;
        next = message.pan().translationy() + 1;
        ++total;
        return true;
    }

    unsigned counted()
    {
        std::lock_guard<std::mutex> guard(lock);
        return total;
    }

    std::mutex lock;
    std::map<int, int> nextSequence;
    unsigned total = 0;
    unsigned outOfOrder = 0;
};

class EndToEndLoadTest : public QueloTest::EndToEndTest {
protected:
    void TearDown() override
    {
        QueloServer::sharedServer().deRegisterPlugin(&counter);
        EndToEndTest::TearDown();
    }

    CountingPlugin counter;
};

TEST_F(EndToEndLoadTest, FiftyTabletsLoseNoGestureAndANewTabletStillGetsIn)
{
    const int tablets = 50;
    const int gestures = 1000;
    const std::string prefix = "5D0E4C1A-77B2-4E0F-8C3D-0000000";
    for (int i = 0; i <= tablets; ++i) {
        char index[4];
        snprintf(index, sizeof index, "%03d", i);
        rememberTablet(prefix + index);
    }
    std::string release = home().path() + "/release";
    std::thread releaser([&] {
        auto deadline = std::chrono::steady_clock::now() + 45s;
        while (counter.counted() < unsigned(tablets * gestures) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(10ms);
        QueloTest::writeFile(release, "done");
    });
    auto results = QueloTest::runTabletScript({std::to_string(listener->port()), "load", std::to_string(tablets),
                                               std::to_string(gestures), release, prefix, kMiniKey, kFullKey},
                                              55000);
    releaser.join();

    EXPECT_EQ(firstValue(results, "connected"), std::to_string(tablets));
    EXPECT_EQ(firstValue(results, "late-tablet"), "1");
    EXPECT_EQ(results.count("send-failed"), 0u);
    std::lock_guard<std::mutex> guard(counter.lock);
    EXPECT_EQ(counter.total, unsigned(tablets * gestures));
    EXPECT_EQ(counter.outOfOrder, 0u);
    EXPECT_EQ(counter.nextSequence.size(), size_t(tablets));
    std::cout << "sending took " << firstValue(results, "send-seconds") << " s\n";
}

} // namespace
