#include "QueloCommon.h"

#include "Linux/QueloCommonLinux.h"

#include <X11/Xlib.h>
#include <X11/extensions/dpms.h>

#include <atomic>
#include <mutex>

namespace {

constexpr uint32_t wakeUpInterval = 31;

// Seconds of the last wake-up; 0 before the first.
std::atomic<uint32_t> lastWakeUp{0};

std::mutex wakeLock;
// Opened on the first wake-up and kept: one connection for the process's
// life instead of a new one every interval.
Display* wakeConnection = nullptr;

// Restarts the idle timers as user input would and turns a display that DPMS
// put to sleep back on. Without an X display there is nothing to wake.
void wakeDisplay()
{
    std::lock_guard<std::mutex> guard(wakeLock);
    if (wakeConnection == nullptr)
        wakeConnection = XOpenDisplay(nullptr);
    Display* display = wakeConnection;
    if (display == nullptr)
        return;
    XResetScreenSaver(display);
    int eventBase = 0;
    int errorBase = 0;
    if (DPMSQueryExtension(display, &eventBase, &errorBase) && DPMSCapable(display)) {
        CARD16 level = 0;
        BOOL enabled = False;
        // Forcing a level while DPMS is disabled is an X error.
        if (DPMSInfo(display, &level, &enabled) && enabled && level != DPMSModeOn)
            DPMSForceLevel(display, DPMSModeOn);
    }
    // Done once this returns, as closing a connection used to ensure.
    XSync(display, False);
}

} // namespace

namespace QueloCommon {

bool wakeUpIfDue(uint32_t now)
{
    uint32_t last = lastWakeUp.load();
    if (last != 0 && now >= last && now - last < wakeUpInterval)
        return false;
    // Of two callers that see the same due time, only one wakes the display.
    if (!lastWakeUp.compare_exchange_strong(last, now))
        return false;
    wakeDisplay();
    return true;
}

void closeWakeConnection()
{
    std::lock_guard<std::mutex> guard(wakeLock);
    if (wakeConnection != nullptr)
        XCloseDisplay(wakeConnection);
    wakeConnection = nullptr;
}

void preventSleepOrWakeUp()
{
    wakeUpIfDue(timestamp());
}

} // namespace QueloCommon
