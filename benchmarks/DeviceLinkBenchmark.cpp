// The device link end to end, on an optimised build: how long a pan takes
// from the tablet's write to the pointer motion at the X server, and how fast
// a 10 MB file comes through in out-of-band chunks over TLS.
#include "DeviceLinkBenchmarkTablet.h"
#include "QueloBuiltInPlugins.h"
#include "QueloDevicePairingStore.h"
#include "QueloDeviceServer.h"
#include "QueloServer.h"
#include "TestSupport.h"
#include "XvfbServer.h"

#include <X11/Xlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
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

bool measureGestureLatency(BenchmarkTablet& tablet)
{
    MotionWatcher watcher;
    if (!watcher.start())
        return false;
    std::vector<double> latencies;
    for (int i = 0; i < kPans; ++i) {
        // 20 px right then back, so the pointer never meets an edge.
        Clock::time_point written = Clock::now();
        Clock::time_point moved;
        if (!tablet.send(QueloMessages::MessageQueloMessage, pan(i % 2 == 0 ? 400.0f : -400.0f)) ||
            !watcher.waitForMotion(written, moved)) {
            fprintf(stderr, "pan %d: no motion\n", i);
            watcher.finish();
            return false;
        }
        latencies.push_back(std::chrono::duration<double, std::micro>(moved - written).count());
    }
    watcher.finish();
    printf("gesture latency over %d pans: p50 %.0f us, p99 %.0f us, max %.0f us\n", kPans,
           percentile(latencies, 0.50), percentile(latencies, 0.99), percentile(latencies, 1.0));
    return true;
}

bool measureFileTransfer(BenchmarkTablet& tablet)
{
    std::vector<char> bytes(kFileBytes);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>((i * 2654435761u) >> 13);
    unsigned fileRef = QueloServer::sharedServer().registerFile("big.bin", bytes.data(), bytes.size(), false);
    QueloMessages::FileRequestMessage request;
    request.set_timestamp(1);
    request.set_requestid(1);
    request.set_fileref(fileRef);
    Clock::time_point started = Clock::now();
    QueloMessages::FileResponseMessage response;
    if (fileRef == 0 || !tablet.send(QueloMessages::MessageFileRequestMessage, request) ||
        !tablet.receive(QueloMessages::MessageFileResponseMessage, response) || response.requeststatus() != 0) {
        fprintf(stderr, "the file request failed\n");
        return false;
    }
    size_t received = 0;
    unsigned chunks = 0;
    QueloMessages::FileResponseOOBChunk chunk;
    while (received < response.filesize() && tablet.receive(QueloMessages::MessageFileResponseOOBChunkMessage, chunk)) {
        received += chunk.inlinedata().size();
        ++chunks;
    }
    double seconds = std::chrono::duration<double>(Clock::now() - started).count();
    if (received != kFileBytes) {
        fprintf(stderr, "received %zu of %zu bytes\n", received, kFileBytes);
        return false;
    }
    printf("10 MB file in %u chunks: %.3f s, %.1f MB/s\n", chunks, seconds,
           static_cast<double>(kFileBytes) / (1024.0 * 1024.0) / seconds);
    return true;
}

QueloDeviceServer* startedListener()
{
    QueloBuiltInPlugins::registerAll();
    QueloServer::sharedServer().startServer();
    auto* listener = dynamic_cast<QueloDeviceServer*>(QueloServer::sharedServer().deviceServer());
    Clock::time_point deadline = Clock::now() + std::chrono::seconds(30);
    while (listener != nullptr && !listener->listening() && Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return listener != nullptr && listener->listening() ? listener : nullptr;
}

} // namespace

int main()
{
    QueloTest::TempHome home;
    QueloTest::XvfbServer xvfb;
    if (!xvfb.start()) {
        fprintf(stderr, "Xvfb did not start\n");
        return 1;
    }
    QueloDevicePairingStore::save("Benchmark", kUUID, kMiniKey, kFullKey);
    QueloDeviceServer* listener = startedListener();
    if (listener == nullptr) {
        fprintf(stderr, "the device listener did not start\n");
        return 1;
    }
    bool ok = false;
    {
        BenchmarkTablet tablet;
        ok = tablet.connectTo(listener->port()) && tablet.authenticate(kUUID, kMiniKey, kFullKey) &&
             measureGestureLatency(tablet) && measureFileTransfer(tablet);
    }
    QueloServer::sharedServer().shutdown();
    return ok ? 0 : 1;
}
