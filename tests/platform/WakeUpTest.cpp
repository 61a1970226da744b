#include "Linux/QueloCommonLinux.h"
#include "QueloCommon.h"
#include "XvfbServer.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/extensions/sync.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace {

// Reads the X server's IDLETIME counter, which a screen-saver reset sets back
// to zero as user input would.
class IdleTime {
public:
    explicit IdleTime(Display* display)
        : display(display)
    {
        int eventBase = 0, errorBase = 0, major = 0, minor = 0;
        if (!XSyncQueryExtension(display, &eventBase, &errorBase) || !XSyncInitialize(display, &major, &minor))
            return;
        int count = 0;
        XSyncSystemCounter* counters = XSyncListSystemCounters(display, &count);
        for (int i = 0; i < count; ++i)
            if (strcmp(counters[i].name, "IDLETIME") == 0)
                counter = counters[i].counter;
        XSyncFreeSystemCounterList(counters);
    }

    bool available() const { return counter != None; }

    long long milliseconds()
    {
        XSyncValue value;
        if (!XSyncQueryCounter(display, counter, &value))
            return -1;
        return (static_cast<long long>(XSyncValueHigh32(value)) << 32) | XSyncValueLow32(value);
    }

private:
    Display* display;
    XSyncCounter counter = None;
};

// The wake-up keeps its X connection for the process's life: a test closes
// it before its X server goes, and starts without one.
class KeptConnection {
public:
    KeptConnection() { QueloCommon::closeWakeConnection(); }
    ~KeptConnection() { QueloCommon::closeWakeConnection(); }
    KeptConnection(const KeptConnection&) = delete;
    KeptConnection& operator=(const KeptConnection&) = delete;
};

void idleFor(int milliseconds)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

TEST(WakeUp, ResetsTheIdleTimeAtMostOncePer31Seconds)
{
    QueloTest::XvfbServer server;
    ASSERT_TRUE(server.start());
    KeptConnection kept;
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    IdleTime idle(display);
    ASSERT_TRUE(idle.available());

    // Far from any real clock, so earlier calls in this process do not count.
    const uint32_t start = 2000000000u;
    idleFor(300);
    EXPECT_TRUE(QueloCommon::wakeUpIfDue(start));
    EXPECT_LT(idle.milliseconds(), 250);

    idleFor(300);
    EXPECT_FALSE(QueloCommon::wakeUpIfDue(start + 30));
    EXPECT_GE(idle.milliseconds(), 250);

    EXPECT_TRUE(QueloCommon::wakeUpIfDue(start + 31));
    EXPECT_LT(idle.milliseconds(), 250);

    // A clock set back wakes at once rather than after the gap closes.
    EXPECT_TRUE(QueloCommon::wakeUpIfDue(start - 1000));
    XCloseDisplay(display);
}

TEST(WakeUp, WithoutADisplayDoesNothingHarmful)
{
    KeptConnection kept;
    const char* old = getenv("DISPLAY");
    std::string saved = old != nullptr ? old : "";
    unsetenv("DISPLAY");
    EXPECT_TRUE(QueloCommon::wakeUpIfDue(2100000000u));
    QueloCommon::preventSleepOrWakeUp();
    if (old != nullptr)
        setenv("DISPLAY", saved.c_str(), 1);
}

} // namespace
