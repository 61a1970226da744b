#pragma once

#include "Posix/QueloLocalPipeImplPosix.h"
#include "QueloLogThread.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

namespace QueloPipeTest {

// Every pipe test runs in its own HOME with a logger, so log lines can be read.
class PipeTest : public testing::Test {
protected:
    PipeTest();
    ~PipeTest() override;

    QueloTest::TempHome home;
    QueloLogThread* logger = nullptr;
};

std::string socketPathOf(const std::string& name);

// A plain blocking client socket, or -1 with errno set.
int rawConnect(const std::string& path);
bool sendAll(int descriptor, const std::string& bytes);

// Sleeps on the listener until a client is accepted or seconds pass.
std::unique_ptr<QueloLocalPipe> acceptWithin(QueloLocalPipeImplPosix& listener, int seconds);
// Reads until count bytes have come, the pipe fails or seconds pass.
std::string readBytes(QueloLocalPipe& pipe, size_t count, int seconds);
// Reads at most chunkBytes at a time with a pause after each, so the writer
// meets a full socket again and again; until count bytes, a close or 5 s
// without a byte.
std::string readSlowly(QueloLocalPipe& pipe, size_t count, size_t chunkBytes, std::chrono::microseconds pause);

// Runs body in a forked child that ends with its result; the body may use
// only system calls, since other threads' locks are not in the child.
pid_t forkChild(const std::function<int()>& body);
// The child's exit status; -1 when it died of a signal or outlived the
// time-out, and was then killed.
int waitChild(pid_t child, int timeoutMilliseconds);

// Milliseconds that action took.
long long millisecondsOf(const std::function<void()>& action);

} // namespace QueloPipeTest
