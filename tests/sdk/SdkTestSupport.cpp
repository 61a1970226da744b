#include "SdkTestSupport.h"

#include <dlfcn.h>

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <thread>

namespace QueloSDKTest {

namespace {

    using Clock = std::chrono::steady_clock;

    template <typename Function> void bind(void* library, Function& function, const char* name)
    {
        function = reinterpret_cast<Function>(dlsym(library, name));
    }

    RecordingHost* hostOf(void* cbHandle) { return static_cast<RecordingHost*>(cbHandle); }

    std::string format(const char* pattern, ...) __attribute__((format(printf, 1, 2)));
    std::string format(const char* pattern, ...)
    {
        char buffer[512];
        va_list arguments;
        va_start(arguments, pattern);
        vsnprintf(buffer, sizeof(buffer), pattern, arguments);
        va_end(arguments);
        return buffer;
    }

    bool onPan(void* h, float dx, float dy)
    {
        hostOf(h)->record(format("pan %.0f %.0f", dx, dy));
        return hostOf(h)->panAnswer;
    }

    bool onPan2(void* h, float dx, float dy, int phase, unsigned timestamp)
    {
        hostOf(h)->record(format("pan2 %.0f %.0f phase %d time %u", dx, dy, phase, timestamp));
        return true;
    }

    bool onZoom(void* h, float scale)
    {
        hostOf(h)->record(format("zoom %.0f", scale));
        return false;
    }

    bool onZoom2(void* h, float scale, int phase, unsigned timestamp)
    {
        hostOf(h)->record(format("zoom2 %.0f phase %d time %u", scale, phase, timestamp));
        return true;
    }

    bool onOrbit(void* h, float dx, float dy)
    {
        hostOf(h)->record(format("orbit %.0f %.0f", dx, dy));
        return false;
    }

    bool onOrbit2(void* h, float dx, float dy, int phase, unsigned timestamp)
    {
        hostOf(h)->record(format("orbit2 %.0f %.0f phase %d time %u", dx, dy, phase, timestamp));
        return true;
    }

    bool onScreenshot(void* h, void* request, unsigned width, unsigned height, unsigned quality)
    {
        hostOf(h)->record(format("screenshot %u %u %u", width, height, quality));
        if (hostOf(h)->screenshotAnswer)
            hostOf(h)->keptRequest = request;
        return hostOf(h)->screenshotAnswer;
    }

    bool onViewport(void* h, unsigned* x, unsigned* y, unsigned* width, unsigned* height)
    {
        hostOf(h)->record(format("viewport %u %u %u %u", *x, *y, *width, *height));
        *x = hostOf(h)->viewport[0];
        *y = hostOf(h)->viewport[1];
        *width = hostOf(h)->viewport[2];
        *height = hostOf(h)->viewport[3];
        return true;
    }

    bool onMenu(
        void* h, unsigned id, const char* command, size_t commandLength, const char* command2, size_t command2Length)
    {
        hostOf(h)->record(format("menu %u %.*s|%.*s", id, static_cast<int>(commandLength), command,
            static_cast<int>(command2Length), command2));
        return true;
    }

    bool onViewSwitch(void* h, int view, bool flag)
    {
        hostOf(h)->record(format("view %d %d", view, flag ? 1 : 0));
        return true;
    }

    bool onItem(void* h, const char* domain, size_t domainLength, const char* code, size_t codeLength)
    {
        hostOf(h)->record(
            format("item %.*s %.*s", static_cast<int>(domainLength), domain, static_cast<int>(codeLength), code));
        if (hostOf(h)->onActionItem)
            hostOf(h)->onActionItem();
        return true;
    }

    bool skipped(const std::vector<std::string>& skip, const char* name)
    {
        for (const std::string& entry : skip)
            if (entry == name)
                return true;
        return false;
    }

} // namespace

Sdk::Sdk()
{
    library = dlopen(QUELO_SDK_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        fprintf(stderr, "dlopen: %s\n", dlerror());
        return;
    }
#define QUELO_SDK_TEST_BIND(name) bind(library, name, #name);
    QUELO_SDK_TEST_BIND(QueloSDK3DImpl_Construct)
    QUELO_SDK_TEST_BIND(QueloSDK3DImpl_Release)
    QUELO_SDK_TEST_BIND(QueloSDK3DImpl_setExecutionThread)
    QUELO_SDK_TEST_BIND(QueloSDK3DImpl_setPluginName)
    QUELO_SDK_TEST_BIND(QueloSDK3DImpl_setWillHandleScreenshots)
    QUELO_SDK_TEST_BIND(QueloSDK3DImpl_registerMenuJSON)
    QUELO_SDK_TEST_BIND(QueloSDK3DImpl_startPlugin)
    QUELO_SDK_TEST_BIND(QueloSDK3DImpl_deliverScreenshot)
    QUELO_SDK_TEST_BIND(QueloSDK3DImpl_deliverScreenshot2)
    QUELO_SDK_TEST_BIND(QueloSDK3DImpl_deliverDefaultActionItemSet)
    QUELO_SDK_TEST_BIND(QueloSDK3DImpl_deliverActionItem)
    QUELO_SDK_TEST_BIND(QueloSDK3DImpl_setCBHandle)
    QUELO_SDK_TEST_BIND(QueloSDK3DImpl_registerCB_handlePan)
    QUELO_SDK_TEST_BIND(QueloSDK3DImpl_registerCB_handlePan2)
    QUELO_SDK_TEST_BIND(QueloSDK3DImpl_registerCB_handleZoom)
    QUELO_SDK_TEST_BIND(QueloSDK3DImpl_registerCB_handleZoom2)
    QUELO_SDK_TEST_BIND(QueloSDK3DImpl_registerCB_handleOrbit)
    QUELO_SDK_TEST_BIND(QueloSDK3DImpl_registerCB_handleOrbit2)
    QUELO_SDK_TEST_BIND(QueloSDK3DImpl_registerCB_handleScreenshot)
    QUELO_SDK_TEST_BIND(QueloSDK3DImpl_registerCB_provideViewportDimentions)
    QUELO_SDK_TEST_BIND(QueloSDK3DImpl_registerCB_handleMenuOperation)
    QUELO_SDK_TEST_BIND(QueloSDK3DImpl_registerCB_handleViewportSwitch)
    QUELO_SDK_TEST_BIND(QueloSDK3DImpl_registerCB_handleActionItem)
#undef QUELO_SDK_TEST_BIND
}

// Kept loaded: a library's threads and run-loop posts may outlive a test.
Sdk::~Sdk() = default;

Sdk& sdk()
{
    static Sdk* loaded = new Sdk;
    return *loaded;
}

ServerLink::ServerLink(std::unique_ptr<QueloLocalPipe> client)
    : client(std::move(client))
    , stream(std::make_unique<QueloPBStream>())
{
}

bool ServerLink::connected()
{
    pump();
    return client != nullptr && client->isConnected();
}

void ServerLink::pump()
{
    if (client == nullptr)
        return;
    char buffer[4096];
    unsigned long long count = 0;
    while (client->read(buffer, sizeof(buffer), count) && count > 0)
        stream->processBytes(buffer, static_cast<unsigned long>(count));
    while (stream->hasMessage()) {
        Frame frame;
        frame.type = stream->messageType();
        stream->popUnknownMessage();
        QueloPBStream::QueloPBStreamMessage raw = stream->lastRawMessage();
        frame.payload.assign(raw.data + QueloPBStream::kHeaderSize, raw.length - QueloPBStream::kHeaderSize);
        received.push_back(std::move(frame));
    }
}

std::vector<Frame> ServerLink::frames(size_t count, int seconds)
{
    waitFor(
        [&] {
            pump();
            return received.size() >= count;
        },
        seconds);
    return received;
}

void ServerLink::send(QueloMessages::MessageType type, const google::protobuf::MessageLite& message)
{
    sendBytes(frameBytes(type, message));
}

void ServerLink::sendBytes(const std::string& bytes)
{
    size_t sent = 0;
    auto deadline = Clock::now() + std::chrono::seconds(5);
    while (client != nullptr && sent < bytes.size() && Clock::now() < deadline) {
        unsigned long long count = 0;
        if (!client->write(const_cast<char*>(bytes.data() + sent), bytes.size() - sent, count))
            return;
        sent += count;
        if (count == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

size_t ServerLink::sendSome(const std::string& bytes, size_t offset)
{
    unsigned long long count = 0;
    if (client == nullptr || offset >= bytes.size()
        || !client->write(const_cast<char*>(bytes.data() + offset), bytes.size() - offset, count))
        return 0;
    return static_cast<size_t>(count);
}

void ServerLink::dropClient()
{
    client.reset();
    stream.reset();
    received.clear();
}

FakeServer::FakeServer()
    : listener(std::make_unique<QueloLocalPipeImplPosix>("QueloServerPlugin", true, 0))
{
}

FakeServer::~FakeServer()
{
    dropClient();
    listener.reset();
}

std::unique_ptr<ServerLink> FakeServer::acceptLink(int seconds)
{
    auto deadline = Clock::now() + std::chrono::seconds(seconds);
    while (Clock::now() < deadline) {
        if (QueloLocalPipe* accepted = listener->accept())
            return std::make_unique<ServerLink>(std::unique_ptr<QueloLocalPipe>(accepted));
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return nullptr;
}

bool FakeServer::accept(int seconds)
{
    std::unique_ptr<ServerLink> link = acceptLink(seconds);
    if (link == nullptr)
        return false;
    static_cast<ServerLink&>(*this) = std::move(*link);
    return true;
}

void RecordingHost::attach(QueloSDKHandle handle, const std::vector<std::string>& skip)
{
    Sdk& s = sdk();
    s.QueloSDK3DImpl_setCBHandle(handle, this);
#define QUELO_SDK_TEST_REGISTER(operation, function)                                                                   \
    if (!skipped(skip, #operation))                                                                                    \
        s.QueloSDK3DImpl_registerCB_##operation(handle, function);
    QUELO_SDK_TEST_REGISTER(handlePan, onPan)
    QUELO_SDK_TEST_REGISTER(handlePan2, onPan2)
    QUELO_SDK_TEST_REGISTER(handleZoom, onZoom)
    QUELO_SDK_TEST_REGISTER(handleZoom2, onZoom2)
    QUELO_SDK_TEST_REGISTER(handleOrbit, onOrbit)
    QUELO_SDK_TEST_REGISTER(handleOrbit2, onOrbit2)
    QUELO_SDK_TEST_REGISTER(handleScreenshot, onScreenshot)
    QUELO_SDK_TEST_REGISTER(provideViewportDimentions, onViewport)
    QUELO_SDK_TEST_REGISTER(handleMenuOperation, onMenu)
    QUELO_SDK_TEST_REGISTER(handleViewportSwitch, onViewSwitch)
    QUELO_SDK_TEST_REGISTER(handleActionItem, onItem)
#undef QUELO_SDK_TEST_REGISTER
}

std::vector<std::string> RecordingHost::calls()
{
    std::lock_guard<std::mutex> guard(lock);
    return lines;
}

void RecordingHost::record(std::string line)
{
    std::lock_guard<std::mutex> guard(lock);
    lines.push_back(std::move(line));
}

std::vector<std::string> RecordingHost::drainUntil(size_t count, double seconds)
{
    auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
    while (calls().size() < count && Clock::now() < deadline)
        QueloRunLoopRunOnce(0.02);
    return calls();
}

Plugin::Plugin(const std::string& name, const std::vector<std::string>& skip, bool start)
{
    Sdk& s = sdk();
    handle = s.QueloSDK3DImpl_Construct();
    s.QueloSDK3DImpl_setPluginName(handle, name.data(), name.size());
    host.attach(handle, skip);
    if (start)
        s.QueloSDK3DImpl_startPlugin(handle);
}

Plugin::~Plugin() { release(); }

void Plugin::release()
{
    if (handle != nullptr)
        sdk().QueloSDK3DImpl_Release(handle);
    handle = nullptr;
}

bool waitFor(const std::function<bool()>& condition, double seconds)
{
    auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
    while (!condition()) {
        if (Clock::now() >= deadline)
            return condition();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

QueloMessages::ActionItemActivityMessage executeItem(const std::string& domain, const std::string& code)
{
    QueloMessages::ActionItemActivityMessage message;
    message.set_timestamp(0);
    message.set_actionsetuuid("set");
    message.set_activitytype(QueloMessages::ActionItemActivityMessage::ActivityExecute);
    QueloMessages::ActionItem* item = message.mutable_actionitem();
    item->set_domain(domain);
    item->set_actioncode(code);
    item->set_title("t");
    item->set_version(1);
    return message;
}

} // namespace QueloSDKTest
