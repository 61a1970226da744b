#include "QueloScreenshotThread.h"

#include "QueloPBStream.h"
#include "QueloServer.h"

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
        requests.push_back(message);
    }
    _ResumeThread();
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
    std::lock_guard<std::recursive_mutex> guard(objectLock);
    if (requests.empty())
        return false;
    QueloMessages::ScreenshotMessage request = requests.front();
    QueloPBStream::QueloPBStreamMessage frame =
        QueloPBStream::encodePBMessage(QueloMessages::MessageScreenshotMessage, &request);
    QueloServer::sharedServer().handleScreenshotMessage(request, frame, request.deviceid());
    QueloPBStream::streamPBMessageFree(frame);
    requests.pop_front();
    return true;
}
