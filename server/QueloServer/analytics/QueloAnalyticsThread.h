#pragma once

#include <atomic>
#include <mutex>
#include <string>

// Usage statistics. The rest of the server reports events through the static
// functions, which do nothing while no live statistics instance exists
// (currentAnalyticsThread_ is null) and otherwise hand the report to it. A
// live instance that goes away calls stopBeingLive first, which waits for
// the reports in progress, so none reaches a destroyed instance.
class QueloAnalyticsThread {
public:
    virtual ~QueloAnalyticsThread() = default;

    QueloAnalyticsThread(const QueloAnalyticsThread&) = delete;
    QueloAnalyticsThread& operator=(const QueloAnalyticsThread&) = delete;

    static void TrackAction(const std::string& name);
    static void TrackClientStart(const std::string& sessionId, int clientId, const std::string& environment,
                                 const std::string& version);
    static void TrackClientStop(const std::string& sessionId, int clientId, const std::string& environment,
                                const std::string& version);
    static void TrackPluginStart(const std::string& sessionId, const std::string& pluginName);
    static void TrackPluginStop(const std::string& sessionId, const std::string& pluginName);
    static void CountAction(const std::string& counter, const std::string& group, int clientId);
    // Commits the whole live document before the server stops.
    static void PrepareForShutdown();

    static std::atomic<QueloAnalyticsThread*> currentAnalyticsThread_;

protected:
    QueloAnalyticsThread() = default;

    // Both change the live instance only once the reports handed to the
    // previous one have returned.
    static void becomeLive(QueloAnalyticsThread* instance);
    // Clears the live instance when it is this one.
    static void stopBeingLive(QueloAnalyticsThread* instance);

    // What the live instance does with each report.
    virtual void trackAction(const std::string& name) = 0;
    virtual void trackClientStart(const std::string& sessionId, int clientId, const std::string& environment,
                                  const std::string& version) = 0;
    virtual void trackClientStop(const std::string& sessionId, int clientId, const std::string& environment,
                                 const std::string& version) = 0;
    virtual void trackPluginStart(const std::string& sessionId, const std::string& pluginName) = 0;
    virtual void trackPluginStop(const std::string& sessionId, const std::string& pluginName) = 0;
    virtual void countAction(const std::string& counter, const std::string& group, int clientId) = 0;
    virtual void prepareForShutdown() = 0;

private:
    // Held while a report runs and while the live instance changes.
    static std::mutex liveLock_;
};
