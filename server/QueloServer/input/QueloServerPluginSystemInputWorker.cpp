#include "QueloServerPluginSystemInputWorker.h"

#include "QueloLogThread.h"
#include "QueloPBFile.h"
#include "QueloServer.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace {

// The live workers, so a tablet that leaves reaches each; the lock is taken
// before any worker's own. Never destroyed: a connection may close while
// the process's statics go.
std::mutex& workersLock()
{
    static std::mutex* lock = new std::mutex;
    return *lock;
}

std::vector<QueloServerPluginSystemInputWorker*>& liveWorkers()
{
    static auto* workers = new std::vector<QueloServerPluginSystemInputWorker*>;
    return *workers;
}

} // namespace

QueloServerPluginSystemInputWorker::QueloServerPluginSystemInputWorker(
    std::unique_ptr<QueloServerPluginSystemInputCapture> capture)
    : capture(std::move(capture))
{
    {
        std::lock_guard<std::mutex> guard(workersLock());
        liveWorkers().push_back(this);
    }
    _startThread();
}

QueloServerPluginSystemInputWorker::~QueloServerPluginSystemInputWorker()
{
    {
        std::lock_guard<std::mutex> guard(workersLock());
        std::erase(liveWorkers(), this);
    }
    stopLoop();
}

void QueloServerPluginSystemInputWorker::handleScreenshotMessage(const QueloMessages::ScreenshotMessage& request)
{
    {
        std::lock_guard<std::recursive_mutex> guard(objectLock);
        auto waiting = std::find_if(queue.begin(), queue.end(), [&](const auto& queued) {
            return queued.deviceid() == request.deviceid();
        });
        if (waiting != queue.end())
            *waiting = request;
        else
            queue.push_back(request);
    }
    _ResumeThread();
}

void QueloServerPluginSystemInputWorker::dropRequestsOf(unsigned deviceId)
{
    std::lock_guard<std::recursive_mutex> guard(objectLock);
    std::erase_if(queue, [deviceId](const auto& request) { return request.deviceid() == deviceId; });
}

void QueloServerPluginSystemInputWorker::dropRequestsOfEveryWorker(unsigned deviceId)
{
    std::lock_guard<std::mutex> guard(workersLock());
    for (QueloServerPluginSystemInputWorker* worker : liveWorkers())
        worker->dropRequestsOf(deviceId);
}

void QueloServerPluginSystemInputWorker::_threadEntryPoint()
{
    while (!stopRequested) {
        QueloMessages::ScreenshotMessage request;
        if (!takeOldest(request)) {
            _SleepThread();
            continue;
        }
        process_(request);
        QueloServer::sharedServer().sendPBMessage(static_cast<int>(request.deviceid()),
                                                  QueloMessages::MessageScreenshotMessage, &request);
    }
    stopped = true;
}

bool QueloServerPluginSystemInputWorker::takeOldest(QueloMessages::ScreenshotMessage& request)
{
    std::lock_guard<std::recursive_mutex> guard(objectLock);
    if (queue.empty())
        return false;
    request.Swap(&queue.front());
    queue.pop_front();
    return true;
}

bool QueloServerPluginSystemInputWorker::process_(QueloMessages::ScreenshotMessage& request)
{
    QueloScreenshotImage image;
    if (capture == nullptr || !capture->captureScreen(image)) {
        QueloLog(LOG_TYPE::ERROR, "Screenshot %llu: capture failed; answering with the request",
                 static_cast<unsigned long long>(request.requestid()));
        return true;
    }
    QueloLog(LOG_TYPE::DEBUG, "Compressing screenshot");
    std::unique_ptr<QueloMessages::FileResponseMessage> file(QueloPBFile::createFileResponseMessage(
        request.requestid(), "screenshot.png", image.png.data(), image.png.size(), false));
    if (file != nullptr) {
        request.mutable_response()->set_fileref(0);
        request.mutable_fileresponse()->MergeFrom(*file);
    }
    // The tablet's strokes map onto the whole captured screen.
    QueloServer::sharedServer().updateDeviceOverlayCenter(request.deviceid(), 0, 0, image.width, image.height);
    return true;
}
