#pragma once

#include "HostLinkTestSupport.h"
#include "OverlayRecording.h"
#include "QueloPipeServer.h"
#include "QueloServerPluginNamedPipe.h"
#include "RoutingTestSupport.h"

#include <memory>
#include <mutex>

namespace HostLinkTest {

using RoutingTest::SentMessage;

// Records the plug-in starts and stops the host connections report.
class PluginAnalytics : public QueloAnalyticsThread {
public:
    PluginAnalytics() { currentAnalyticsThread_ = this; }
    ~PluginAnalytics() override { currentAnalyticsThread_ = nullptr; }

    struct Event {
        std::string kind;   // "start" or "stop"
        std::string id;
        std::string name;
    };
    std::vector<Event> events()
    {
        std::lock_guard<std::mutex> guard(lock);
        return list;
    }

protected:
    void trackAction(const std::string&) override {}
    void trackClientStart(const std::string&, int, const std::string&, const std::string&) override {}
    void trackClientStop(const std::string&, int, const std::string&, const std::string&) override {}
    void trackPluginStart(const std::string& id, const std::string& name) override { add("start", id, name); }
    void trackPluginStop(const std::string& id, const std::string& name) override { add("stop", id, name); }
    void countAction(const std::string&, const std::string&, int) override {}
    void prepareForShutdown() override {}

private:
    void add(const std::string& kind, const std::string& id, const std::string& name)
    {
        std::lock_guard<std::mutex> guard(lock);
        list.push_back(Event{kind, id, name});
    }
    std::mutex lock;
    std::vector<Event> list;
};

// A started named-pipe plug-in in the routing core, a recording device link
// and the overlay records, in a home of the test's own.
class NamedPipeFixture : public RoutingTest::RoutingFixture {
protected:
    void SetUp() override;
    void TearDown() override;

    // A host plug-in announcing pid, listed by the server.
    std::unique_ptr<QueloLocalPipe> connectListedHost(unsigned pid);
    // ... and made the front application.
    std::unique_ptr<QueloLocalPipe> hostInFront(unsigned pid);
    // Sends a push through the host and waits for its broadcast: every frame
    // the host sent before it has then been handled.
    void syncThrough(QueloLocalPipe& host);

    std::vector<SentMessage> sentOfType(QueloMessages::MessageType type);
    std::vector<std::vector<long long>> recorded(const std::string& name);

    PluginAnalytics pluginAnalytics;
    OverlayRecorder overlays;
    std::unique_ptr<QueloServerPluginNamedPipe> plugin;

private:
    int syncs = 0;
};

QueloMessages::PluginRegistrationMessage registration(const std::string& name);

} // namespace HostLinkTest
