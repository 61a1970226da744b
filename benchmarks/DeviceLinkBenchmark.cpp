// The device link end to end, on an optimised build: how long a pan takes
// from the tablet's write to the pointer motion at the X server, how fast a
// 10 MB file comes through in out-of-band chunks over TLS, how long a
// screenshot takes at the tablet, handshakes per second and wake-ups when
// idle; each next to what the same machine does without the server, measured
// in the same run.
#include "DeviceLinkBenchmarkAnchors.h"
#include "DeviceLinkBenchmarkTablet.h"
#include "Linux/QueloScreenCaptureX11.h"
#include "QueloBuiltInPlugins.h"
#include "QueloDevicePairingStore.h"
#include "QueloDeviceServer.h"
#include "QueloServer.h"
#include "TestSupport.h"
#include "XvfbServer.h"

// Xlib after protobuf: its macros (Status) clash with protobuf's names.
#include "BusyPicture.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

const char kUUID[] = "0C5B2E7A-41D9-4F3E-8A26-B0E1D2C3F405";
const char kMiniKey[] = "benchm";
const char kFullKey[] = "89abcdef0123456789abcdef0123456789abcdef";
const int kPans = 1000;
const size_t kFileBytes = 10 * 1024 * 1024;
const unsigned kWidth = 1920;
const unsigned kHeight = 1080;
const int kRounds = 5;

// Watches the root window for pointer motion on its own X connection.
class MotionWatcher {
public:
    bool start()
    {
        display = XOpenDisplay(nullptr);
        if (display == nullptr)
            return false;
        XSelectInput(display, DefaultRootWindow(display), PointerMotionMask);
        XSync(display, False);
        thread = std::thread([this] { run(); });
        return true;
    }

    void finish()
    {
        running = false;
        if (thread.joinable())
            thread.join();
        XCloseDisplay(display);
    }

    // The time of the first motion after `since`; false on time-out.
    bool waitForMotion(Clock::time_point since, Clock::time_point& at)
    {
        std::unique_lock<std::mutex> guard(lock);
        bool seen = changed.wait_for(guard, std::chrono::seconds(2), [&] { return lastMotion > since; });
        at = lastMotion;
        return seen;
    }

private:
    void run()
    {
        while (running) {
            if (XPending(display) == 0) {
                std::this_thread::sleep_for(std::chrono::microseconds(50));
                continue;
            }
            XEvent event;
            XNextEvent(display, &event);
            if (event.type != MotionNotify)
                continue;
            std::lock_guard<std::mutex> guard(lock);
            lastMotion = Clock::now();
            changed.notify_all();
        }
    }

    Display* display = nullptr;
    std::thread thread;
    std::atomic<bool> running{true};
    std::mutex lock;
    std::condition_variable changed;
    Clock::time_point lastMotion{};
};

QueloMessages::QueloMessage pan(float velocityX)
{
    QueloMessages::QueloMessage message;
    message.set_gesture(QueloMessages::PanGesture);
    message.set_timestamp(1);
    QueloMessages::PanMessage* move = message.mutable_pan();
    move->set_start(false);
    move->set_end(false);
    move->set_numberoftouches(1);
    move->set_velocityx(velocityX);
    return message;
}

double percentile(std::vector<double> values, double fraction)
{
    std::sort(values.begin(), values.end());
    size_t index = static_cast<size_t>(fraction * static_cast<double>(values.size() - 1) + 0.5);
    return values[index];
}

double microseconds(Clock::duration duration)
{
    return std::chrono::duration<double, std::micro>(duration).count();
}

// The floor: the same motion posted straight through XTest and XSync.
bool xtestMotion(Display* display, MotionWatcher& watcher, int dx, std::vector<double>& latencies)
{
    Clock::time_point posted = Clock::now();
    Clock::time_point moved;
    XTestFakeRelativeMotionEvent(display, dx, 0, CurrentTime);
    XSync(display, False);
    if (!watcher.waitForMotion(posted, moved))
        return false;
    latencies.push_back(microseconds(moved - posted));
    return true;
}

bool measureGestureLatency(BenchmarkTablet& tablet)
{
    MotionWatcher watcher;
    Display* poster = XOpenDisplay(nullptr);
    if (poster == nullptr || !watcher.start())
        return false;
    std::vector<double> latencies;
    std::vector<double> floor;
    bool ok = true;
    for (int i = 0; i < kPans && ok; ++i) {
        // 20 px right then back, so the pointer never meets an edge; a floor
        // motion between every two pans.
        Clock::time_point written = Clock::now();
        Clock::time_point moved;
        ok = tablet.send(QueloMessages::MessageQueloMessage, pan(i % 2 == 0 ? 400.0f : -400.0f)) &&
             watcher.waitForMotion(written, moved) && xtestMotion(poster, watcher, i % 2 == 0 ? 1 : -1, floor);
        if (ok)
            latencies.push_back(microseconds(moved - written));
    }
    watcher.finish();
    XCloseDisplay(poster);
    if (!ok) {
        fprintf(stderr, "pan %zu: no motion\n", latencies.size());
        return false;
    }
    double p50 = percentile(latencies, 0.50);
    double p99 = percentile(latencies, 0.99);
    double floor50 = percentile(floor, 0.50);
    double floor99 = percentile(floor, 0.99);
    printf("gesture latency over %d pans: p50 %.0f us, p99 %.0f us, max %.0f us\n", kPans, p50, p99,
           percentile(latencies, 1.0));
    printf("  XTest+XSync floor: p50 %.0f us, p99 %.0f us; ratio p50 %.2fx (goal <= 4), p99 %.2fx (goal <= 6)\n",
           floor50, floor99, p50 / floor50, p99 / floor99);
    return true;
}

double median(std::vector<double> values)
{
    return percentile(std::move(values), 0.5);
}

// A whole-screen screenshot at the tablet, against capture and encoding
// alone of the same screen.
bool measureScreenshot(BenchmarkTablet& tablet)
{
    std::vector<double> atTablet;
    std::vector<double> alone;
    QueloScreenCaptureX11 capture;
    for (int round = 0; round < kRounds; ++round) {
        QueloMessages::ScreenshotMessage request;
        request.set_timestamp(1);
        request.set_requestid(static_cast<uint64_t>(round + 1));
        QueloMessages::ScreenshotMessage answer;
        Clock::time_point asked = Clock::now();
        if (!tablet.send(QueloMessages::MessageScreenshotMessage, request) ||
            !tablet.receive(QueloMessages::MessageScreenshotMessage, answer) || !answer.has_fileresponse()) {
            fprintf(stderr, "no screenshot came\n");
            return false;
        }
        atTablet.push_back(microseconds(Clock::now() - asked) / 1000.0);
        QueloScreenshotImage image;
        Clock::time_point started = Clock::now();
        if (!capture.captureScreen(image))
            return false;
        alone.push_back(microseconds(Clock::now() - started) / 1000.0);
    }
    double tabletMs = median(atTablet);
    double aloneMs = median(alone);
    printf("%ux%u screenshot at the tablet: %.1f ms; capture+encode alone %.1f ms; ratio %.2fx (goal <= 2)\n",
           kWidth, kHeight, tabletMs, aloneMs, tabletMs / aloneMs);
    return true;
}

// One transfer of the registered file; its rate in MB/s, 0 on failure.
double transferOnce(BenchmarkTablet& tablet, unsigned fileRef, uint64_t requestID, unsigned& chunks)
{
    QueloMessages::FileRequestMessage request;
    request.set_timestamp(1);
    request.set_requestid(requestID);
    request.set_fileref(fileRef);
    Clock::time_point started = Clock::now();
    QueloMessages::FileResponseMessage response;
    if (!tablet.send(QueloMessages::MessageFileRequestMessage, request) ||
        !tablet.receive(QueloMessages::MessageFileResponseMessage, response) || response.requeststatus() != 0) {
        fprintf(stderr, "the file request failed\n");
        return 0;
    }
    size_t received = 0;
    chunks = 0;
    QueloMessages::FileResponseOOBChunk chunk;
    while (received < response.filesize() && tablet.receive(QueloMessages::MessageFileResponseOOBChunkMessage, chunk)) {
        received += chunk.inlinedata().size();
        ++chunks;
    }
    double seconds = std::chrono::duration<double>(Clock::now() - started).count();
    if (received != kFileBytes) {
        fprintf(stderr, "received %zu of %zu bytes\n", received, kFileBytes);
        return 0;
    }
    return static_cast<double>(kFileBytes) / (1024.0 * 1024.0) / seconds;
}

bool measureFileTransfer(BenchmarkTablet& tablet)
{
    std::vector<char> bytes(kFileBytes);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>((i * 2654435761u) >> 13);
    unsigned fileRef = QueloServer::sharedServer().registerFile("big.bin", bytes.data(), bytes.size(), false);
    if (fileRef == 0)
        return false;
    std::vector<double> rates;
    std::vector<double> plainRates;
    unsigned chunks = 0;
    printf("10 MB file, MB/s per round (server, plain TLS):");
    for (int round = 0; round < kRounds; ++round) {
        double rate = transferOnce(tablet, fileRef, static_cast<uint64_t>(round + 1), chunks);
        if (rate == 0)
            return false;
        rates.push_back(rate);
        plainRates.push_back(BenchmarkAnchors::plainTlsTransfer(kFileBytes));
        printf(" %.0f/%.0f", rates.back(), plainRates.back());
    }
    double rate = median(rates);
    double plain = median(plainRates);
    printf("\n10 MB file in %u chunks, median of %d: %.1f MB/s; plain TLS on loopback %.1f MB/s; ratio %.2fx "
           "(goal >= 0.5)\n",
           chunks, kRounds, rate, plain, rate / plain);
    return true;
}

// Many tablets panning at once, each at a touch screen's 60 per second: each
// pan is followed by a request for a file that does not exist, whose answer
// comes after the pan was handled, so the round trip includes waiting for
// the other tablets' pans. Independent tablets touch at independent moments:
// staggered, their first pans are spread evenly over one 60 Hz period;
// aligned, all fifty write in the same instant every period.
bool measureManyTablets(uint16_t port, bool staggered, double& p99)
{
    const int kTablets = 50;
    const int kPansEach = 100;
    std::vector<std::unique_ptr<BenchmarkTablet>> tablets;
    for (int i = 0; i < kTablets; ++i) {
        tablets.push_back(std::make_unique<BenchmarkTablet>());
        if (!tablets.back()->connectTo(port) || !tablets.back()->authenticate(kUUID, kMiniKey, kFullKey)) {
            fprintf(stderr, "tablet %d did not authenticate\n", i);
            return false;
        }
    }
    std::mutex lock;
    std::vector<double> latencies;
    std::atomic<bool> failed{false};
    std::vector<std::thread> threads;
    const Clock::duration kPeriod = std::chrono::microseconds(16667);
    const Clock::time_point start = Clock::now() + std::chrono::milliseconds(5);
    for (int t = 0; t < kTablets; ++t) {
        threads.emplace_back([&, t] {
            std::vector<double> own;
            QueloMessages::FileRequestMessage request;
            request.set_timestamp(1);
            request.set_fileref(0);
            if (staggered)
                std::this_thread::sleep_until(start + kPeriod * t / kTablets);
            for (int i = 0; i < kPansEach && !failed; ++i) {
                request.set_requestid(static_cast<uint64_t>(i + 1));
                QueloMessages::FileResponseMessage answer;
                Clock::time_point written = Clock::now();
                if (!tablets[t]->send(QueloMessages::MessageQueloMessage, pan(i % 2 == 0 ? 40.0f : -40.0f)) ||
                    !tablets[t]->send(QueloMessages::MessageFileRequestMessage, request) ||
                    !tablets[t]->receive(QueloMessages::MessageFileResponseMessage, answer)) {
                    failed = true;
                    return;
                }
                own.push_back(microseconds(Clock::now() - written));
                std::this_thread::sleep_until(written + kPeriod);
            }
            std::lock_guard<std::mutex> guard(lock);
            latencies.insert(latencies.end(), own.begin(), own.end());
        });
    }
    for (auto& thread : threads)
        thread.join();
    if (failed || latencies.empty()) {
        fprintf(stderr, "a tablet of the %d lost its connection\n", kTablets);
        return false;
    }
    p99 = percentile(latencies, 0.99);
    printf("  %s: p50 %.0f us, p99 %.0f us\n", staggered ? "staggered" : "aligned", percentile(latencies, 0.50), p99);
    return true;
}

bool measureManyTabletsRounds(uint16_t port)
{
    printf("50 tablets panning, pan then answer, per round:\n");
    std::vector<double> staggered;
    std::vector<double> aligned;
    for (int round = 0; round < kRounds; ++round) {
        double p99 = 0;
        if (!measureManyTablets(port, true, p99))
            return false;
        staggered.push_back(p99);
    }
    double p99 = 0;
    if (!measureManyTablets(port, false, p99))
        return false;
    printf("50 tablets, staggered, median of %d: p99 %.0f us (goal p99 < 15000); aligned once: p99 %.0f us\n",
           kRounds, median(staggered), p99);
    return true;
}

void measureHandshakes(uint16_t port)
{
    for (unsigned clients : { 1u, 4u }) {
        double server = BenchmarkAnchors::handshakesAgainst(port, clients, 2.0);
        double plain = BenchmarkAnchors::plainHandshakes(clients, 2.0);
        printf("handshakes with %u client(s): %.0f/s; plain TLS server %.0f/s; ratio %.2fx (goal >= 0.25)\n", clients,
               server, plain, server / plain);
        // The listener closes and reaps what the burst left before the next.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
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
    QueloDevicePairingStore::save("Benchmark", kUUID, kMiniKey, kFullKey);
    QueloBuiltInPlugins::registerAll();
    QueloDeviceServer* listener = startedDeviceListener();
    if (listener == nullptr) {
        fprintf(stderr, "the device listener did not start\n");
        return 1;
    }
    printf("idle, no tablet: %.1f wake-ups per second (goal <= 10)\n", BenchmarkAnchors::wakeUpsPerSecond(3.0));
    bool ok = false;
    {
        BenchmarkTablet tablet;
        ok = tablet.connectTo(listener->port()) && tablet.authenticate(kUUID, kMiniKey, kFullKey) &&
             measureGestureLatency(tablet) && measureFileTransfer(tablet) && measureScreenshot(tablet);
    }
    if (ok)
        ok = measureManyTabletsRounds(listener->port());
    if (ok)
        measureHandshakes(listener->port());
    QueloServer::sharedServer().shutdown();
    XCloseDisplay(painter);
    return ok ? 0 : 1;
}
