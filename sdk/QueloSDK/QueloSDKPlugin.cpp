#include "QueloSDKPlugin.h"

#include "QueloPBStream.h"
#include "QueloSDKExecutionThread.h"
#include "QueloSDKPlugin3DPrivate.h"
#include "QueloSDKPluginThread.h"

#include <new>

QueloSDKPlugin::QueloSDKPlugin(QueloSDKPlugin3DPrivate* owner)
    : owner(owner)
{
    executionThread = GetCurrentThreadId();
    token = QueloSDKLiveTokens::issue(this);
}

QueloSDKPlugin::~QueloSDKPlugin()
{
    QueloSDKPluginThread* thread = nullptr;
    {
        std::lock_guard<std::recursive_mutex> guard(connectionLock);
        thread = networkThread;
        networkThread = nullptr;
    }
    // Without connectionLock: the network thread takes it until it ends.
    delete thread;
    // Normally already revoked by the release; this covers every other path.
    QueloSDKLiveTokens::revoke(token, nullptr);
    std::lock_guard<std::recursive_mutex> guard(connectionLock);
    payloads.clear();
}

void* QueloSDKPlugin::setExecutionThread(void* thread)
{
    if (thread == nullptr)
        thread = GetCurrentThreadId();
    executionThread = thread;
    return thread;
}

bool QueloSDKPlugin::startPlugin()
{
    std::lock_guard<std::recursive_mutex> guard(connectionLock);
    // The thread's first connection waits for this lock, so it finds the
    // thread recorded and its registration is not lost.
    if (networkThread == nullptr)
        networkThread = new (std::nothrow) QueloSDKPluginThread(this);
    return true;
}

void QueloSDKPlugin::writeDataToPipe(const char* bytes, int length)
{
    std::lock_guard<std::recursive_mutex> guard(connectionLock);
    if (networkThread != nullptr)
        networkThread->writeDataToPipe(bytes, length);
}

void QueloSDKPlugin::writeDataToPipeAndPersist(const char* bytes, int length)
{
    if (bytes == nullptr || length <= 0)
        return;
    std::lock_guard<std::recursive_mutex> guard(connectionLock);
    persistedData.append(bytes, static_cast<size_t>(length));
    writeDataToPipe(bytes, length);
}

void QueloSDKPlugin::_connectedToServer()
{
    QueloMessages::PluginRegistrationMessage registration = owner->provideRegistration();
    QueloPBStream::QueloPBStreamMessage frame
        = QueloPBStream::encodePBMessage(QueloMessages::MessagePluginRegistrationMessage, &registration);
    {
        // Under connectionLock, so a persistent delivery made meanwhile is
        // either in the replay or queued after it, never both.
        std::lock_guard<std::recursive_mutex> guard(connectionLock);
        if (networkThread != nullptr)
            networkThread->introduce(std::string(frame.data, frame.length), persistedData);
    }
    QueloPBStream::streamPBMessageFree(frame);
}

bool QueloSDKPlugin::passesFilter(const QueloMessages::QueloMessage& message)
{
    if (message.gesture() == QueloMessages::PinchGesture) {
        const QueloMessages::PinchMessage& pinch = message.pinch();
        if (pinch.end()) {
            panZoomFilter.resetAll();
            return false;
        }
        return panZoomFilter.registerZoom(static_cast<double>(pinch.scale()), message.timestamp());
    }
    if (message.gesture() != QueloMessages::PanGesture)
        return true;
    const QueloMessages::PanMessage& pan = message.pan();
    if (pan.numberoftouches() == 0) {
        panZoomFilter.resetAll();
        return false;
    }
    if (pan.numberoftouches() != 2)
        return true;
    return panZoomFilter.registerPan(pan.translationx(), pan.translationy(), message.timestamp());
}

std::unique_ptr<google::protobuf::MessageLite> QueloSDKPlugin::popKept(QueloPBStream* stream, int type)
{
    switch (type) {
    case QueloMessages::MessageQueloMessage: {
        auto message = std::make_unique<QueloMessages::QueloMessage>(stream->popQueloMessage());
        if (!passesFilter(*message))
            return nullptr;
        return message;
    }
    case QueloMessages::MessageScreenshotMessage:
        return std::make_unique<QueloMessages::ScreenshotMessage>(stream->popScreenshotMessage());
    case QueloMessages::MessageMenuMessage:
        return std::make_unique<QueloMessages::MenuMessage>(stream->popMenuMessage());
    case QueloMessages::MessageActionItemActivityMessage:
        return std::make_unique<QueloMessages::ActionItemActivityMessage>(stream->popActionItemActivityMessage());
    default:
        stream->popUnknownMessage();
        return nullptr;
    }
}

void QueloSDKPlugin::_processPBMessage(QueloPBStream* stream)
{
    void* thread = executionThread.load();
    bool later = thread != nullptr && thread != GetCurrentThreadId();
    int type = stream->messageType();
    std::unique_ptr<google::protobuf::MessageLite> message = popKept(stream, type);
    if (message == nullptr)
        return;
    auto messageType = static_cast<QueloMessages::MessageType>(type);
    if (!later) {
        owner->processPBMessageFunction(messageType, *message);
        return;
    }
    auto payload = std::make_unique<QueloSDKPluginThreadPayload>();
    payload->thread = thread;
    payload->type = messageType;
    payload->messageCopy = std::move(message);
    queueForLater(thread, std::move(payload));
}

void QueloSDKPlugin::queueForLater(void* thread, std::unique_ptr<QueloSDKPluginThreadPayload> payload)
{
    bool post = false;
    {
        std::lock_guard<std::recursive_mutex> guard(connectionLock);
        payloads.push(std::move(payload));
        post = wakeupsPosted.insert(thread).second;
    }
    // With a wake-up already on its way, only a thread that has ended since
    // would leave the message waiting for ever.
    bool delivers = post ? PostThreadMessage(thread, token) : ThreadStillDelivers(thread);
    if (delivers)
        return;
    // A thread that has ended never delivers: its messages would only pile up.
    std::lock_guard<std::recursive_mutex> guard(connectionLock);
    payloads.dropThread(thread);
    wakeupsPosted.erase(thread);
}

bool QueloSDKPlugin::_hostFallenBehind()
{
    std::lock_guard<std::recursive_mutex> guard(connectionLock);
    if (payloads.full())
        dropEndedThreads();
    readingPaused = payloads.full();
    return readingPaused;
}

// Called with connectionLock held. A thread that ended with a wake-up on its
// way would otherwise hold the reader paused for good.
void QueloSDKPlugin::dropEndedThreads()
{
    for (auto thread = wakeupsPosted.begin(); thread != wakeupsPosted.end();) {
        if (ThreadStillDelivers(*thread)) {
            ++thread;
            continue;
        }
        payloads.dropThread(*thread);
        thread = wakeupsPosted.erase(thread);
    }
}

void QueloSDKPlugin::resumeReadingWhenCaughtUp()
{
    if (!readingPaused || payloads.full())
        return;
    readingPaused = false;
    if (networkThread != nullptr)
        networkThread->resumeReading();
}
