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

namespace HostLinkTest {

std::string frameBytes(QueloMessages::MessageType type, const google::protobuf::Message& message)
{
    QueloPBStream::QueloPBStreamMessage frame = QueloPBStream::encodePBMessage(type, &message);
    std::string bytes(frame.data, frame.length);
    QueloPBStream::streamPBMessageFree(frame);
    return bytes;
}

bool writeAll(QueloLocalPipe& pipe, const std::string& bytes)
{
    size_t done = 0;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (done < bytes.size() && std::chrono::steady_clock::now() < deadline) {
        unsigned long long written = 0;
        std::string rest = bytes.substr(done);
        if (!pipe.write(rest.data(), rest.size(), written))
            return false;
        done += written;
        if (written == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done == bytes.size();
}

std::string readBytes(QueloLocalPipe& pipe, size_t count, std::chrono::milliseconds limit)
{
    std::string bytes;
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (bytes.size() < count && std::chrono::steady_clock::now() < deadline) {
        char buffer[4096];
        unsigned long long got = 0;
        if (!pipe.read(buffer, sizeof(buffer), got))
            break;
        bytes.append(buffer, got);
        if (got == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return bytes;
}

bool waitClosed(QueloLocalPipe& pipe, std::chrono::milliseconds limit)
{
    return waitUntil(
        [&] {
            char buffer[4096];
            unsigned long long got = 0;
            return !pipe.read(buffer, sizeof(buffer), got);
        },
        limit);
}

} // namespace HostLinkTest
