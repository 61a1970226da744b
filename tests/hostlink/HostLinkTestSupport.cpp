#include "HostLinkTestSupport.h"

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <thread>

namespace HostLinkTest {

bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit)
{
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

std::unique_ptr<QueloLocalPipe> connectHost(const char* name, unsigned pid)
{
    std::unique_ptr<QueloLocalPipe> pipe;
    waitUntil([&] {
        pipe.reset(QueloLocalPipe::connect(name, pid));
        return pipe != nullptr;
    });
    return pipe;
}

void inFreshProcessWithin(std::chrono::seconds limit, const std::function<void()>& body)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            // A hang past the limit ends the child with status 3.
            std::thread watchdog([limit] {
                std::this_thread::sleep_for(limit);
                _exit(3);
            });
            watchdog.detach();
            body();
            std::exit(::testing::Test::HasFailure() ? 1 : 0);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace HostLinkTest
