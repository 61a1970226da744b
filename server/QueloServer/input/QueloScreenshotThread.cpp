#include "QueloScreenshotThread.h"

#include "QueloPBStream.h"
#include "QueloServer.h"

#include <algorithm>

QueloScreenshotThread::QueloScreenshotThread()
{
    _startThread();
}

QueloScreenshotThread::~QueloScreenshotThread()
{
    stopLoop();
    std::lock_guard<std::recursive_mutex> guard(objectLock);
    requests.clear();
}

void QueloScreenshotThread::handleScreenshotMessage(QueloMessages::ScreenshotMessage& message)
{
    {
        std::lock_guard<std::recursive_mutex> guard(objectLock);
        auto waiting = std::find_if(requests.begin(), requests.end(), [&](const auto& request) {
            return request.deviceid() == message.deviceid();
        });
        if (waiting != requests.end())
            *waiting = message;
        else
            requests.push_back(message);
    }
    _ResumeThread();
}

void QueloScreenshotThread::dropRequestsOf(unsigned deviceId)
{
    std::lock_guard<std::recursive_mutex> guard(objectLock);
    std::erase_if(requests, [deviceId](const auto& request) { return request.deviceid() == deviceId; });
}

void QueloScreenshotThread::_threadEntryPoint()
{
    while (!stopRequested) {
        if (!serveOldest())
            _SleepThread();
    }
    stopped = true;
}

bool QueloScreenshotThread::serveOldest()
{
    QueloMessages::ScreenshotMessage request;
    {
        // Off the queue before it is served, so a new request of the same
        // tablet waits behind this one instead of replacing it; and served
        // without the lock, so a tablet's connection never waits for a capture.
        std::lock_guard<std::recursive_mutex> guard(objectLock);
        if (requests.empty())
            return false;
        request = std::move(requests.front());
        requests.pop_front();
    }
    QueloPBStream::QueloPBStreamMessage frame =
        QueloPBStream::encodePBMessage(QueloMessages::MessageScreenshotMessage, &request);
    QueloServer::sharedServer().handleScreenshotMessage(request, frame, request.deviceid());
    QueloPBStream::streamPBMessageFree(frame);
    return true;
}
