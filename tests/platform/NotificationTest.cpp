#include "QueloCommon.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

namespace {

using Delivery = std::pair<std::string, std::string>;

// Removes the test's observers whatever the outcome.
class Observers : public testing::Test {
protected:
    uint64_t observe(const std::string& name, QueloCommon::NotificationObserver observer)
    {
        uint64_t token = QueloCommon::AddNotificationObserver(name, std::move(observer));
        EXPECT_NE(token, 0u);
        tokens.push_back(token);
        return token;
    }
    void TearDown() override
    {
        for (uint64_t token : tokens)
            QueloCommon::RemoveNotificationObserver(token);
    }

    std::vector<uint64_t> tokens;
};

TEST_F(Observers, ReceiveTheirNamesOnThePostingThread)
{
    std::vector<Delivery> seen;
    std::thread::id poster = std::this_thread::get_id();
    auto record = [&](const std::string& name, const std::string& object) {
        EXPECT_EQ(std::this_thread::get_id(), poster);
        seen.emplace_back(name, object);
    };
    observe("QueloNotificationDeviceConnected", record);
    uint64_t disconnected = observe("QueloNotificationDeviceDisconnected", record);

    QueloCommon::PostNotification("QueloNotificationDeviceConnected", "iPad");
    QueloCommon::PostNotification("SomethingElse", "x");
    QueloCommon::PostNotification("QueloNotificationDeviceDisconnected", "");
    QueloCommon::RemoveNotificationObserver(disconnected);
    QueloCommon::PostNotification("QueloNotificationDeviceDisconnected", "gone");
    QueloCommon::PostNotification(nullptr, "x");

    EXPECT_EQ(seen, (std::vector<Delivery>{{"QueloNotificationDeviceConnected", "iPad"},
                                           {"QueloNotificationDeviceDisconnected", ""}}));
    EXPECT_EQ(QueloCommon::AddNotificationObserver("", record), 0u);
    EXPECT_EQ(QueloCommon::AddNotificationObserver("x", nullptr), 0u);
}

TEST_F(Observers, MayPostAndRemoveFromInsideADelivery)
{
    std::vector<Delivery> seen;
    uint64_t second = 0;
    observe("first", [&](const std::string& name, const std::string& object) {
        seen.emplace_back(name, object);
        QueloCommon::PostNotification("echo", object + "!");
        QueloCommon::RemoveNotificationObserver(second);
    });
    second = observe("first", [&](const std::string& name, const std::string&) { seen.emplace_back(name, "second"); });
    observe("echo", [&](const std::string& name, const std::string& object) { seen.emplace_back(name, object); });

    QueloCommon::PostNotification("first", "hello");

    EXPECT_EQ(seen, (std::vector<Delivery>{{"first", "hello"}, {"echo", "hello!"}}));
}

// An observer that waits for another thread to register an observer would
// deadlock if deliveries held the centre's lock.
TEST_F(Observers, RunOutsideTheCentresLock)
{
    std::promise<void> registered;
    observe("slow", [&](const std::string&, const std::string&) {
        std::thread other([&] {
            tokens.push_back(QueloCommon::AddNotificationObserver("late", [](auto&, auto&) {}));
            registered.set_value();
        });
        auto status = registered.get_future().wait_for(std::chrono::seconds(5));
        EXPECT_EQ(status, std::future_status::ready);
        other.join();
    });
    QueloCommon::PostNotification("slow", "");
}

TEST_F(Observers, AThrowingObserverDoesNotStopTheOthers)
{
    int calls = 0;
    observe("throws", [](const std::string&, const std::string&) { throw std::runtime_error("observer"); });
    observe("throws", [&](const std::string&, const std::string&) { ++calls; });
    QueloCommon::PostNotification("throws", "");
    EXPECT_EQ(calls, 1);
}

} // namespace
