#pragma once

#include "QueloAnalyticsThread.h"
#include "QueloDeviceLink.h"
#include "QueloServer.h"
#include "QueloServerPlugin.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace RoutingTest {

// What the core handed to the device link.
struct SentMessage {
    bool broadcast = false;
    int deviceId = 0;
    QueloMessages::MessageType type = QueloMessages::MessageUnknownMessage;
    std::string bytes;

    template <typename Message> Message as() const
    {
        Message message;
        EXPECT_TRUE(message.ParsePartialFromString(bytes));
        return message;
    }
};

// Outlives the link, which the core owns and deletes.
struct LinkRecord {
    std::mutex lock;
    std::vector<SentMessage> messages;
    int stops = 0;

    std::vector<SentMessage> snapshot()
    {
        std::lock_guard<std::mutex> guard(lock);
        return messages;
    }
};

class RecordingDeviceLink : public QueloDeviceLink {
public:
    explicit RecordingDeviceLink(std::shared_ptr<LinkRecord> record) : record_(std::move(record)) {}

    void sendPBMessage(int deviceId, QueloMessages::MessageType type, const google::protobuf::Message* message) override
    {
        add(false, deviceId, type, message);
    }
    void broadcastPBMessage(QueloMessages::MessageType type, const google::protobuf::Message* message) override
    {
        add(true, 0, type, message);
    }
    void stop() override
    {
        std::lock_guard<std::mutex> guard(record_->lock);
        ++record_->stops;
    }

private:
    void add(bool broadcast, int deviceId, QueloMessages::MessageType type, const google::protobuf::Message* message)
    {
        SentMessage sent;
        sent.broadcast = broadcast;
        sent.deviceId = deviceId;
        sent.type = type;
        message->SerializePartialToString(&sent.bytes);
        std::lock_guard<std::mutex> guard(record_->lock);
        record_->messages.push_back(std::move(sent));
    }

    std::shared_ptr<LinkRecord> record_;
};

// The live statistics instance for a test: records every report.
class RecordingAnalytics : public QueloAnalyticsThread {
public:
    struct Count {
        std::string counter;
        std::string group;
        int clientId;
        bool operator==(const Count&) const = default;
    };

    RecordingAnalytics() { currentAnalyticsThread_ = this; }
    ~RecordingAnalytics() override { currentAnalyticsThread_ = nullptr; }

    std::vector<Count> counts()
    {
        std::lock_guard<std::mutex> guard(lock_);
        return counts_;
    }
    std::vector<std::string> actions()
    {
        std::lock_guard<std::mutex> guard(lock_);
        return actions_;
    }

protected:
    void trackAction(const std::string& name) override { record(actions_, name); }
    void trackClientStart(const std::string&, int, const std::string&, const std::string&) override {}
    void trackClientStop(const std::string&, int, const std::string&, const std::string&) override {}
    void trackPluginStart(const std::string&, const std::string&) override {}
    void trackPluginStop(const std::string&, const std::string&) override {}
    void countAction(const std::string& counter, const std::string& group, int clientId) override
    {
        std::lock_guard<std::mutex> guard(lock_);
        counts_.push_back(Count{counter, group, clientId});
    }
    void prepareForShutdown() override { record(actions_, "PrepareForShutdown"); }

private:
    void record(std::vector<std::string>& list, const std::string& text)
    {
        std::lock_guard<std::mutex> guard(lock_);
        list.push_back(text);
    }

    std::mutex lock_;
    std::vector<Count> counts_;
    std::vector<std::string> actions_;
};

// Journal of plug-in calls shared by the plug-ins of one test.
struct Journal {
    std::mutex lock;
    std::vector<std::string> entries;

    void add(const std::string& entry)
    {
        std::lock_guard<std::mutex> guard(lock);
        entries.push_back(entry);
    }
    std::vector<std::string> snapshot()
    {
        std::lock_guard<std::mutex> guard(lock);
        return entries;
    }
};

// A plug-in that registers itself, writes "name:operation" for every call
// and answers `handles` from every handle operation.
class TestPlugin : public QueloServerPlugin {
public:
    TestPlugin(std::string name, int rank, Journal* journal) : name_(std::move(name)), rank_(rank), journal_(journal)
    {
        init();
    }

    bool handles = false;
    bool consumesPan = false;
    std::function<bool(QueloMessages::ContextMessage&)> currentContext;
    std::function<bool(QueloMessages::ContextMessage&)> defaultContext;
    std::function<void()> whileHandling;

    void start() override { note("start"); }
    int priority() override { return rank_; }
    std::string pluginName() override { return name_; }
    bool willConsumePanCommand() override { return consumesPan; }

    bool handleQueloMessage(QueloMessages::QueloMessage&, QueloPBStream::QueloPBStreamMessage&) override
    {
        return answer("quelo");
    }
    bool handleMenuMessage(QueloMessages::MenuMessage&, QueloPBStream::QueloPBStreamMessage&) override
    {
        return answer("menu");
    }
    bool handleKeyboardMessage(QueloMessages::KeyboardMessage&, QueloPBStream::QueloPBStreamMessage&) override
    {
        return answer("keyboard");
    }
    bool handleOpcodeMessage(QueloMessages::OpcodeMessage&, QueloPBStream::QueloPBStreamMessage&) override
    {
        return answer("opcode");
    }
    bool handleScreenshotMessage(QueloMessages::ScreenshotMessage&, QueloPBStream::QueloPBStreamMessage&) override
    {
        return answer("screenshot");
    }
    bool handleActionItemActivityMessage(QueloMessages::ActionItemActivityMessage&,
                                         QueloPBStream::QueloPBStreamMessage&, QueloRingMenu*) override
    {
        return answer("activity");
    }
    bool handleActionItemPushMessage(QueloMessages::ActionItemPushMessage&,
                                     QueloPBStream::QueloPBStreamMessage&) override
    {
        return answer("push");
    }
    bool handleUnknownMessage(int type, QueloPBStream::QueloPBStreamMessage&) override
    {
        return answer("unknown" + std::to_string(type));
    }
    bool provideCurrentContext(QueloMessages::ContextMessage& context) override
    {
        note("current");
        return currentContext ? currentContext(context) : false;
    }
    bool provideDefaultContext(QueloMessages::ContextMessage& context) override
    {
        note("default");
        return defaultContext ? defaultContext(context) : false;
    }
    void shutdown() override { note("shutdown"); }
    void pluginUnloaded() override { note("unloaded"); }

private:
    void note(const std::string& operation)
    {
        if (journal_ != nullptr)
            journal_->add(name_ + ":" + operation);
    }
    bool answer(const std::string& operation)
    {
        note(operation);
        if (whileHandling)
            whileHandling();
        return handles;
    }

    std::string name_;
    int rank_;
    Journal* journal_;
};

// Every test gets its own HOME, a recording device link and a recording
// statistics instance; plug-ins a test makes unlist themselves when they go.
class RoutingFixture : public ::testing::Test {
protected:
    void SetUp() override { server().installDeviceLink(std::make_unique<RecordingDeviceLink>(link)); }
    void TearDown() override { server().installDeviceLink(nullptr); }

    static QueloServer& server() { return QueloServer::sharedServer(); }

    QueloTest::TempHome home;
    std::shared_ptr<LinkRecord> link = std::make_shared<LinkRecord>();
    RecordingAnalytics analytics;
    Journal journal;
};

} // namespace RoutingTest

namespace RoutingTest {

// Runs the body in a fresh process (gtest re-runs this test alone up to this
// point there), for what depends on the core's once-per-process state: the
// first file reference, the single shutdown.
inline void inFreshProcess(const std::function<void()>& body)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            body();
            std::exit(::testing::Test::HasFailure() ? 1 : 0);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace RoutingTest
