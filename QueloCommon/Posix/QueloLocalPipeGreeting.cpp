#include "Posix/QueloLocalPipeGreeting.h"

#include "Posix/QueloLocalPipeImplPosix.h"
#include "QueloLogThread.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <new>
#include <thread>

namespace {

const int kSleepMilliseconds = 10000;
const auto kNoSocketPause = std::chrono::milliseconds(50);

} // namespace

std::unique_ptr<QueloLocalPipeGreeting> QueloLocalPipeGreeting::accept(QueloLocalPipeImplPosix& listening)
{
    int client = listening.acceptSameUser();
    if (client == QueloLocalPipeImplPosix::kNone)
        return nullptr;
    return std::unique_ptr<QueloLocalPipeGreeting>(new QueloLocalPipeGreeting(client));
}

QueloLocalPipeGreeting::QueloLocalPipeGreeting(int acceptedSocket)
    : descriptor(acceptedSocket)
    , deadline(std::chrono::steady_clock::now() + kTimeLimit)
{
}

QueloLocalPipeGreeting::~QueloLocalPipeGreeting()
{
    if (descriptor != QueloLocalPipeImplPosix::kNone)
        close(descriptor);
}

QueloLocalPipeGreeting::State QueloLocalPipeGreeting::advance()
{
    while (current == State::Waiting) {
        char byte = 0;
        ssize_t count = recv(descriptor, &byte, 1, MSG_DONTWAIT);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (std::chrono::steady_clock::now() >= deadline)
                refuse("sent no greeting in time");
            break;
        }
        if (count <= 0)
            refuse("ended before its greeting");
        else if (byte != '\0')
            takeByte(byte);
        else if (QueloLocalPipeImplPosix::parseGreeting(text, processId))
            greeted();
        else
            refuse("sent a malformed greeting");
    }
    return current;
}

void QueloLocalPipeGreeting::takeByte(char byte)
{
    text.push_back(byte);
    // The zero byte needs room too.
    if (text.size() >= kMaxBytes)
        refuse("sent too long a greeting");
}

void QueloLocalPipeGreeting::greeted()
{
    current = State::Greeted;
    QueloLog(LOG_TYPE::DEBUG, "Client pid read: %lu", static_cast<unsigned long>(processId));
}

void QueloLocalPipeGreeting::refuse(const char* why)
{
    current = State::Refused;
    reason = why;
}

QueloLocalPipe* QueloLocalPipeGreeting::take()
{
    if (current != State::Greeted || descriptor == QueloLocalPipeImplPosix::kNone)
        return nullptr;
    auto* pipe = new (std::nothrow) QueloLocalPipeImplPosix(descriptor, processId);
    if (pipe == nullptr) {
        refuse("could not be given a connection");
        return nullptr;
    }
    descriptor = QueloLocalPipeImplPosix::kNone;
    return pipe;
}

void QueloLocalPipeGreeting::sleep(QueloLocalPipeImplPosix& listening,
                                   const std::vector<QueloLocalPipeGreeting*>& greetings)
{
    int listened = listening.socketDescriptor;
    if (listened == QueloLocalPipeImplPosix::kNone) {
        std::this_thread::sleep_for(kNoSocketPause);
        listening.drainWakePipe();
        return;
    }
    std::vector<pollfd> watched;
    watched.push_back(pollfd{listened, POLLIN | POLLPRI, 0});
    if (listening.wakeReadEnd != QueloLocalPipeImplPosix::kNone)
        watched.push_back(pollfd{listening.wakeReadEnd, POLLIN | POLLPRI, 0});
    auto now = std::chrono::steady_clock::now();
    long long limit = kSleepMilliseconds;
    for (const QueloLocalPipeGreeting* greeting : greetings) {
        if (greeting->current != State::Waiting)
            continue;
        watched.push_back(pollfd{greeting->descriptor, POLLIN | POLLPRI, 0});
        long long left = std::chrono::ceil<std::chrono::milliseconds>(greeting->deadline - now).count();
        limit = std::min(limit, std::max(left, 0LL));
    }
    poll(watched.data(), static_cast<nfds_t>(watched.size()), static_cast<int>(limit));
    listening.drainWakePipe();
}
