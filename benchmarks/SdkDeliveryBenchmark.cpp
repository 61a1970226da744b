// QueloSDK's hand-over to a busy host thread: a burst of gestures reaches the
// SDK while the host's thread is not running its loop; then one run-loop pass
// delivers them. The pass must grow linearly with the burst.
//
// A fake server on "QueloServerPlugin" (under a temporary HOME) sends the
// burst in one go; the pass starts once the SDK has read every byte.
#include "Posix/QueloLocalPipeImplPosix.h"
#include "QueloPBStream.h"
#include "QueloRunLoop.h"
#include "QueloSDK.h"
#include "../tests/sdk/SdkGestures.h"
#include "TestSupport.h"

#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Host {
    size_t calls = 0;
};

bool onPan(void* host, float, float)
{
    ++static_cast<Host*>(host)->calls;
    return true;
}

bool onOrbit(void* host, float, float)
{
    ++static_cast<Host*>(host)->calls;
    return true;
}

std::string panBytes(unsigned touches, unsigned timestamp)
{
    return QueloSDKTest::frameBytes(QueloMessages::MessageQueloMessage, QueloSDKTest::pan(touches, 25, -25, timestamp));
}

// Alternating two- and three-finger pans: no two neighbours merge, so every
// gesture stays queued on its own. With alike set, all are two-finger pans.
std::string burst(size_t count, bool alike)
{
    std::string bytes;
    for (size_t index = 0; index < count; ++index)
        bytes += panBytes(alike || index % 2 == 0 ? 2 : 3, static_cast<unsigned>(index));
    return bytes;
}

bool writeAll(QueloLocalPipe& client, const std::string& bytes)
{
    size_t sent = 0;
    auto deadline = Clock::now() + std::chrono::seconds(60);
    while (sent < bytes.size() && Clock::now() < deadline) {
        unsigned long long count = 0;
        if (!client.write(const_cast<char*>(bytes.data() + sent), bytes.size() - sent, count))
            return false;
        sent += count;
        if (count == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return sent == bytes.size();
}

// The SDK's side has read everything once nothing waits in the socket.
bool readByPeer(int descriptor)
{
    auto deadline = Clock::now() + std::chrono::seconds(60);
    int waiting = 1;
    while (Clock::now() < deadline) {
        if (ioctl(descriptor, SIOCOUTQ, &waiting) != 0)
            return false;
        if (waiting == 0)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

QueloLocalPipe* acceptWithin(QueloLocalPipeImplPosix& listener, int seconds)
{
    auto deadline = Clock::now() + std::chrono::seconds(seconds);
    while (Clock::now() < deadline) {
        if (QueloLocalPipe* accepted = listener.accept())
            return accepted;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return nullptr;
}

// The server's end of the SDK's connection: the socket bound to the plug-in
// socket's path that is not the listener.
int acceptedSocket()
{
    const std::string suffix = "/QueloServerPlugin.socket";
    for (int descriptor = 0; descriptor < 1024; ++descriptor) {
        sockaddr_un address {};
        socklen_t length = sizeof(address);
        int listening = 1;
        socklen_t size = sizeof(listening);
        if (getsockname(descriptor, reinterpret_cast<sockaddr*>(&address), &length) != 0
            || address.sun_family != AF_UNIX
            || getsockopt(descriptor, SOL_SOCKET, SO_ACCEPTCONN, &listening, &size) != 0 || listening != 0)
            continue;
        std::string path(address.sun_path);
        if (path.size() >= suffix.size() && path.compare(path.size() - suffix.size(), suffix.size(), suffix) == 0)
            return descriptor;
    }
    return -1;
}

// One pass after the burst; -1 when the SDK did not deliver as expected.
double passSeconds(size_t count, bool alike)
{
    QueloLocalPipeImplPosix listener("QueloServerPlugin", true, 0);
    Host host;
    QueloSDKHandle handle = QueloSDK3DImpl_Construct();
    QueloSDK3DImpl_setCBHandle(handle, &host);
    QueloSDK3DImpl_registerCB_handlePan(handle, onPan);
    QueloSDK3DImpl_registerCB_handleOrbit(handle, onOrbit);
    QueloSDK3DImpl_startPlugin(handle);
    std::unique_ptr<QueloLocalPipe> client(acceptWithin(listener, 10));
    double seconds = -1;
    int descriptor = acceptedSocket();
    if (client != nullptr && descriptor >= 0 && writeAll(*client, burst(count, alike)) && readByPeer(descriptor)) {
        // The last bytes read are decoded and queued within moments.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        auto start = Clock::now();
        QueloRunLoopRunOnce(0);
        seconds = std::chrono::duration<double>(Clock::now() - start).count();
        size_t expected = alike ? 1 : count;
        if (host.calls != expected) {
            fprintf(stderr, "%zu callbacks, expected %zu\n", host.calls, expected);
            seconds = -1;
        }
    }
    QueloSDK3DImpl_Release(handle);
    return seconds;
}

} // namespace

int main()
{
    QueloTest::TempHome home;
    bool ok = true;
    for (bool alike : { false, true }) {
        for (size_t count : { 10000, 20000, 40000 }) {
            double seconds = passSeconds(count, alike);
            const char* kind = alike ? "two-finger pans (merge into one)" : "alternating two- and three-finger pans";
            if (seconds < 0) {
                printf("\n%zu %s: failed\n", count, kind);
                ok = false;
                continue;
            }
            // The SDK traces its start without a line end.
            printf("\n%zu %s: one pass %.3f s (%.2f us per gesture)\n", count, kind, seconds,
                seconds * 1e6 / static_cast<double>(count));
            fflush(stdout);
        }
    }
    return ok ? 0 : 1;
}
