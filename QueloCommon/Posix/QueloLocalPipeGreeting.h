#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

class QueloLocalPipe;
class QueloLocalPipeImplPosix;

// A client accepted on a listening pipe whose process-id greeting is still
// on its way. Its listener advances it whenever bytes come and never waits
// for them, so a slow or silent client holds up no other. It allows what a
// blocking greeting read allows: 255 bytes, zero byte included, within
// 255 polls of 10 ms from the acceptance.
class QueloLocalPipeGreeting {
public:
    enum class State { Waiting, Greeted, Refused };

    static constexpr size_t kMaxBytes = 255;
    static constexpr std::chrono::milliseconds kTimeLimit{2550};

    // A waiting client of the listener's user, or null.
    static std::unique_ptr<QueloLocalPipeGreeting> accept(QueloLocalPipeImplPosix& listening);
    // Waits like the listener's sleep(), and also for bytes from any of the
    // greetings, at most until the first of them runs out of time.
    static void sleep(QueloLocalPipeImplPosix& listening, const std::vector<QueloLocalPipeGreeting*>& greetings);

    ~QueloLocalPipeGreeting();
    QueloLocalPipeGreeting(const QueloLocalPipeGreeting&) = delete;
    QueloLocalPipeGreeting& operator=(const QueloLocalPipeGreeting&) = delete;

    // Takes what has come, one byte at a time, never past the zero byte.
    // Refused once the peer closed, the text is malformed or too long, or
    // the time is up.
    State advance();
    State state() const { return current; }
    // Why a greeting was refused, for the log.
    const char* refusal() const { return reason; }
    // The connection, owned by the caller; null unless greeted. Once only.
    QueloLocalPipe* take();

private:
    explicit QueloLocalPipeGreeting(int acceptedSocket);
    void takeByte(char byte);
    void greeted();
    void refuse(const char* why);

    int descriptor;
    std::string text;
    std::chrono::steady_clock::time_point deadline;
    unsigned long long processId = 0;
    State current = State::Waiting;
    const char* reason = "";
};
