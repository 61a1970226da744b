// The core's life: construction, start, the single shutdown, the device link
// and the front application's process id.
#include "QueloServer.h"

#include "QueloAnalyticsWorker.h"
#include "QueloDeviceServer.h"
#include "QueloLogThread.h"
#include "QueloScreenshotThread.h"
#include "QueloServerPlugin.h"

std::recursive_mutex QueloServer::_pidCriticalSection;
unsigned QueloServer::_foregroundPID = 0;
std::atomic<QueloServer*> QueloServer::liveServer_{nullptr};

QueloServer& QueloServer::sharedServer()
{
    static QueloServer server;
    return server;
}

QueloServer::QueloServer()
    : sketchServer([](unsigned deviceId) {
          if (QueloServer* core = liveServer_)
              core->initDeviceSketch(deviceId);
      })
{
    std::lock_guard<std::recursive_mutex> guard(serverLock);
    logThread_ = new QueloLogThread();
    screenshotThread_ = new QueloScreenshotThread();
    liveServer_ = this;
}

QueloServer::~QueloServer()
{
    liveServer_ = nullptr;
    shutdown();
    // After shutdown no tablet connection is left to queue a request.
    QueloScreenshotThread* screenshots = nullptr;
    {
        std::lock_guard<std::recursive_mutex> guard(serverLock);
        screenshots = screenshotThread_;
        screenshotThread_ = nullptr;
    }
    delete screenshots;
    delete deviceServer_.exchange(nullptr);
    delete analyticsThread;
    analyticsThread = nullptr;
    delete logThread_;
    logThread_ = nullptr;
}

void QueloServer::startServer()
{
    // Tests may have made their own statistics instance live.
    {
        std::lock_guard<std::recursive_mutex> guard(serverLock);
        if (analyticsThread == nullptr && QueloAnalyticsThread::currentAnalyticsThread_ == nullptr)
            analyticsThread = new QueloAnalyticsWorker(QueloAnalyticsWorker::serverSettings(*this));
    }
    {
        std::lock_guard<std::recursive_mutex> guard(pluginLock);
        for (size_t i = 0; i < pluginList.size(); ++i)
            pluginList[i].plugin->start();
    }
    // Tablets reach us through the device listener, unless a link is
    // installed already (tests install their own).
    if (deviceServer() == nullptr)
        installDeviceLink(std::make_unique<QueloDeviceServer>(kDevicePort));
    QueloAnalyticsThread::TrackAction("server_start");
}

void QueloServer::shutdown()
{
    QueloLogThread* logger = nullptr;
    QueloDeviceLink* link = nullptr;
    QueloAnalyticsWorker* analytics = nullptr;
    {
        std::lock_guard<std::recursive_mutex> guard(serverLock);
        if (shutdown_done)
            return;
        shutdown_done = true;
        logger = logThread_;
        link = deviceServer_;
        analytics = analyticsThread;
    }
    // No lock is held while the threads end: a device connection may need
    // serverLock before it can finish.
    if (logger != nullptr)
        logger->stop();
    if (link != nullptr)
        link->stop();
    while (QueloServerPlugin* plugin = firstPlugin())
        deRegisterPlugin(plugin);
    QueloAnalyticsThread::TrackAction("server_stop");
    QueloAnalyticsThread::PrepareForShutdown();
    if (analytics != nullptr)
        analytics->stop();
    releaseAllFiles();
}

bool QueloServer::isFirstApplicationInstance()
{
    return true;
}

void QueloServer::sendPBMessage(int deviceId, QueloMessages::MessageType type,
                                const google::protobuf::Message* message)
{
    if (QueloDeviceLink* link = deviceServer_)
        link->sendPBMessage(deviceId, type, message);
}

void QueloServer::broadcastPBMessage(QueloMessages::MessageType type, const google::protobuf::Message* message)
{
    if (QueloDeviceLink* link = deviceServer_)
        link->broadcastPBMessage(type, message);
}

QueloDeviceLink* QueloServer::deviceServer()
{
    std::lock_guard<std::recursive_mutex> guard(serverLock);
    return deviceServer_;
}

void QueloServer::installDeviceLink(std::unique_ptr<QueloDeviceLink> link)
{
    std::unique_ptr<QueloDeviceLink> previous;
    {
        std::lock_guard<std::recursive_mutex> guard(serverLock);
        previous.reset(deviceServer_.exchange(link.release()));
    }
    // Deleted without the lock: its connection threads, joined here, may be
    // waiting for serverLock.
    previous.reset();
}

QueloScreenshotThread* QueloServer::screenshotThread()
{
    std::lock_guard<std::recursive_mutex> guard(serverLock);
    return screenshotThread_;
}

void QueloServer::updatePID(unsigned pid)
{
    unsigned previous = 0;
    {
        std::lock_guard<std::recursive_mutex> guard(_pidCriticalSection);
        previous = _foregroundPID;
        _foregroundPID = pid;
    }
    if (previous != pid)
        updateContext();
}

unsigned QueloServer::foregroundPID(bool)
{
    std::lock_guard<std::recursive_mutex> guard(_pidCriticalSection);
    return _foregroundPID;
}
