// A tablet floods the server with screenshot requests and leaves; how long
// the screenshot another tablet asks for next takes on a 3840x2160 screen,
// how many captures are still made for the tablet that left, and whether the
// server goes back to idle. The whole server in this process on a private
// Xvfb, the tablets C++ TLS clients; run on an optimised build.
#include "DeviceLinkBenchmarkTablet.h"
#include "OverlayRecording.h"
#include "QueloBuiltInPlugins.h"
#include "QueloDevicePairingStore.h"
#include "QueloDeviceServer.h"
#include "QueloServer.h"
#include "TestSupport.h"
#include "XvfbServer.h"

// Xlib after protobuf: its macros (Status) clash with protobuf's names.
#include "BusyPicture.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

const char kFloodUUID[] = "0C5B2E7A-41D9-4F3E-8A26-B0E1D2C3F501";
const char kOtherUUID[] = "0C5B2E7A-41D9-4F3E-8A26-B0E1D2C3F502";
const char kMiniKey[] = "benchm";
const char kFullKey[] = "89abcdef0123456789abcdef0123456789abcdef";
const unsigned kWidth = 3840;
const unsigned kHeight = 2160;
const int kFlood = 20000;
const char kCaptureCall[] = "QueloSketchServer::updateDeviceOverlayCenter";
// How long the other tablet waits for its screenshot.
const int kAnswerLimitSeconds = 120;

double seconds(Clock::duration duration)
{
    return std::chrono::duration<double>(duration).count();
}

double processCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// The share of one core this process uses over the time.
double cpuShare(double forSeconds)
{
    double before = processCpuSeconds();
    std::this_thread::sleep_for(std::chrono::duration<double>(forSeconds));
    return (processCpuSeconds() - before) / forSeconds;
}

QueloMessages::ScreenshotMessage request(uint64_t id)
{
    QueloMessages::ScreenshotMessage message;
    message.set_timestamp(1);
    message.set_requestid(id);
    return message;
}

// Every capture reports the captured size for its tablet's drawing region.
size_t capturesFor(OverlayRecorder& recorder, long long deviceId)
{
    size_t count = 0;
    for (const OverlayCall& call : recorder.callsNamed(kCaptureCall))
        if (!call.numbers.empty() && call.numbers[0] == deviceId)
            ++count;
    return count;
}

struct Flood {
    long long deviceId = -1;
    double warmSeconds = 0;
    int written = 0;
    bool read = false;
    double floodSeconds = 0;
    Clock::time_point left;
};

// Connects, asks twice, floods and leaves.
bool flood(uint16_t port, Flood& result)
{
    BenchmarkTablet tablet;
    if (!tablet.connectTo(port) || !tablet.authenticate(kFloodUUID, kMiniKey, kFullKey))
        return false;
    // The second of two is timed: the first sets the capture up.
    for (uint64_t id : { 1, 2 }) {
        QueloMessages::ScreenshotMessage answer;
        Clock::time_point asked = Clock::now();
        if (!tablet.send(QueloMessages::MessageScreenshotMessage, request(id)) ||
            !tablet.receive(QueloMessages::MessageScreenshotMessage, answer, 60000) || !answer.has_fileresponse())
            return false;
        result.warmSeconds = seconds(Clock::now() - asked);
        result.deviceId = answer.deviceid();
    }
    // The server may close a tablet that reads none of its answers first.
    Clock::time_point started = Clock::now();
    while (result.written < kFlood &&
           tablet.send(QueloMessages::MessageScreenshotMessage, request(static_cast<uint64_t>(result.written) + 3)))
        ++result.written;
    // Answered on the connection's thread in order: once it is here, the
    // server has read the whole flood.
    QueloMessages::FileRequestMessage marker;
    marker.set_timestamp(1);
    marker.set_requestid(1);
    marker.set_fileref(0);
    QueloMessages::FileResponseMessage markerAnswer;
    result.read = tablet.send(QueloMessages::MessageFileRequestMessage, marker) &&
        tablet.receive(QueloMessages::MessageFileResponseMessage, markerAnswer, 600000);
    result.floodSeconds = seconds(Clock::now() - started);
    result.left = Clock::now();
    return true;
}

struct OtherTablet {
    std::atomic<bool> done{false};
    bool authenticated = false;
    bool answered = false;
    Clock::time_point asked;
    Clock::time_point answeredAt;
};

void askAsOtherTablet(uint16_t port, OtherTablet& other)
{
    BenchmarkTablet tablet;
    QueloMessages::ScreenshotMessage answer;
    other.authenticated = tablet.connectTo(port) && tablet.authenticate(kOtherUUID, kMiniKey, kFullKey);
    if (other.authenticated) {
        other.asked = Clock::now();
        other.answered = tablet.send(QueloMessages::MessageScreenshotMessage, request(7)) &&
            tablet.receive(QueloMessages::MessageScreenshotMessage, answer, kAnswerLimitSeconds * 1000) &&
            answer.requestid() == 7 && answer.has_fileresponse();
        other.answeredAt = Clock::now();
    }
    other.done = true;
}

bool measure(uint16_t port, OverlayRecorder& recorder)
{
    printf("idle before: %.1f%% of one core\n", 100 * cpuShare(3.0));
    Flood flooded;
    if (!flood(port, flooded)) {
        fprintf(stderr, "the flooding tablet did not get its first screenshot\n");
        return false;
    }
    size_t capturesWhenLeft = capturesFor(recorder, flooded.deviceId);
    double cpuWhenLeft = processCpuSeconds();

    OtherTablet other;
    std::thread asking([&] { askAsOtherTablet(port, other); });
    // The departed tablet's captures, and when the last of them was made.
    size_t departedCaptures = capturesWhenLeft;
    Clock::time_point lastCapture = flooded.left;
    while (!other.done) {
        size_t now = capturesFor(recorder, flooded.deviceId);
        if (now != departedCaptures) {
            departedCaptures = now;
            lastCapture = Clock::now();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    asking.join();
    double cpuUntilAnswer = processCpuSeconds() - cpuWhenLeft;
    if (!other.authenticated) {
        fprintf(stderr, "the other tablet did not authenticate\n");
        return false;
    }
    printf("%ux%u screen; one screenshot when idle: %.0f ms\n", kWidth, kHeight, 1000 * flooded.warmSeconds);
    printf("flood: %d screenshot requests written and %s read by the server in %.2f s, then the tablet left\n",
           flooded.written, flooded.read ? "all" : "not all", flooded.floodSeconds);
    if (other.answered)
        printf("another tablet's screenshot: answered %.2f s after it asked (asked %.2f s after the flood left)\n",
               seconds(other.answeredAt - other.asked), seconds(other.asked - flooded.left));
    else
        printf("another tablet's screenshot: not answered within %d s (asked %.2f s after the flood left)\n",
               kAnswerLimitSeconds, seconds(other.asked - flooded.left));
    printf("captures for the tablet that left: %zu after it left (%zu before), the last %.2f s after it left\n",
           departedCaptures - capturesWhenLeft, capturesWhenLeft, seconds(lastCapture - flooded.left));
    printf("server CPU from the flood's leaving to the %s: %.2f core-seconds\n",
           other.answered ? "answer" : "end of the wait", cpuUntilAnswer);
    printf("CPU after: %.1f%% of one core over the next 5 s\n", 100 * cpuShare(5.0));
    return true;
}

} // namespace

int main()
{
    // Static, and made first: they go last, after the server's own statics
    // that still talk to the display when the process ends.
    static QueloTest::TempHome home;
    static QueloTest::XvfbServer xvfb;
    Display* painter = showBusyScreen(xvfb, kWidth, kHeight);
    if (painter == nullptr)
        return 1;
    QueloDevicePairingStore::save("Flooding Tablet", kFloodUUID, kMiniKey, kFullKey);
    QueloDevicePairingStore::save("Other Tablet", kOtherUUID, kMiniKey, kFullKey);
    OverlayRecorder recorder;
    QueloBuiltInPlugins::registerAll();
    QueloDeviceServer* listener = startedDeviceListener();
    if (listener == nullptr) {
        fprintf(stderr, "the device listener did not start\n");
        return 1;
    }
    bool ok = measure(listener->port(), recorder);
    QueloServer::sharedServer().shutdown();
    XCloseDisplay(painter);
    return ok ? 0 : 1;
}
