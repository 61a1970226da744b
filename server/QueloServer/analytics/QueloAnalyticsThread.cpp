#include "QueloAnalyticsThread.h"

std::atomic<QueloAnalyticsThread*> QueloAnalyticsThread::currentAnalyticsThread_{nullptr};
std::mutex QueloAnalyticsThread::liveLock_;

void QueloAnalyticsThread::becomeLive(QueloAnalyticsThread* instance)
{
    std::lock_guard<std::mutex> guard(liveLock_);
    currentAnalyticsThread_ = instance;
}

void QueloAnalyticsThread::stopBeingLive(QueloAnalyticsThread* instance)
{
    std::lock_guard<std::mutex> guard(liveLock_);
    if (currentAnalyticsThread_ == instance)
        currentAnalyticsThread_ = nullptr;
}

void QueloAnalyticsThread::TrackAction(const std::string& name)
{
    std::lock_guard<std::mutex> guard(liveLock_);
    if (QueloAnalyticsThread* live = currentAnalyticsThread_)
        live->trackAction(name);
}

void QueloAnalyticsThread::TrackClientStart(const std::string& sessionId, int clientId,
                                            const std::string& environment, const std::string& version)
{
    std::lock_guard<std::mutex> guard(liveLock_);
    if (QueloAnalyticsThread* live = currentAnalyticsThread_)
        live->trackClientStart(sessionId, clientId, environment, version);
}

void QueloAnalyticsThread::TrackClientStop(const std::string& sessionId, int clientId,
                                           const std::string& environment, const std::string& version)
{
    std::lock_guard<std::mutex> guard(liveLock_);
    if (QueloAnalyticsThread* live = currentAnalyticsThread_)
        live->trackClientStop(sessionId, clientId, environment, version);
}

void QueloAnalyticsThread::TrackPluginStart(const std::string& sessionId, const std::string& pluginName)
{
    std::lock_guard<std::mutex> guard(liveLock_);
    if (QueloAnalyticsThread* live = currentAnalyticsThread_)
        live->trackPluginStart(sessionId, pluginName);
}

void QueloAnalyticsThread::TrackPluginStop(const std::string& sessionId, const std::string& pluginName)
{
    std::lock_guard<std::mutex> guard(liveLock_);
    if (QueloAnalyticsThread* live = currentAnalyticsThread_)
        live->trackPluginStop(sessionId, pluginName);
}

void QueloAnalyticsThread::CountAction(const std::string& counter, const std::string& group, int clientId)
{
    std::lock_guard<std::mutex> guard(liveLock_);
    if (QueloAnalyticsThread* live = currentAnalyticsThread_)
        live->countAction(counter, group, clientId);
}

void QueloAnalyticsThread::PrepareForShutdown()
{
    std::lock_guard<std::mutex> guard(liveLock_);
    if (QueloAnalyticsThread* live = currentAnalyticsThread_)
        live->prepareForShutdown();
}
