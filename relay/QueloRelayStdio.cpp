#include "QueloRelayStdio.h"

#include "QueloCommon.h"
#include "QueloLogThread.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace {

const int kOutputWaitMilliseconds = 100;

bool retryLater(int error) { return error == EAGAIN || error == EWOULDBLOCK || error == EINTR; }

} // namespace

QueloRelayStdio::~QueloRelayStdio()
{
    // The descriptor is shared with the parent: leave it as it was found.
    if (savedInputFlags >= 0)
        (void)fcntl(STDIN_FILENO, F_SETFL, savedInputFlags);
}

bool QueloRelayStdio::makeInputNonBlocking()
{
    int flags = 0;
    if (!QueloCommon::SetNonBlocking(STDIN_FILENO, &flags))
        return false;
    savedInputFlags = flags;
    return true;
}

bool QueloRelayStdio::waitForInput(int timeoutMilliseconds)
{
    pollfd watched { STDIN_FILENO, POLLIN, 0 };
    return poll(&watched, 1, timeoutMilliseconds) > 0;
}

bool QueloRelayStdio::waitForInputEnd(int timeoutMilliseconds)
{
    // No events asked for: poll reports only a hang-up or an error.
    pollfd watched { STDIN_FILENO, 0, 0 };
    return poll(&watched, 1, timeoutMilliseconds) > 0 && (watched.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

QueloRelayStdio::ReadResult QueloRelayStdio::readInput(char* buffer, size_t size, size_t& count)
{
    count = 0;
    ssize_t got = ::read(STDIN_FILENO, buffer, size);
    if (got > 0) {
        count = static_cast<size_t>(got);
        return ReadResult::Bytes;
    }
    if (got < 0 && retryLater(errno))
        return ReadResult::Nothing;
    return ReadResult::Ended;
}

bool QueloRelayStdio::writeOutput(const char* bytes, size_t count)
{
    size_t done = 0;
    while (done < count) {
        ssize_t written = ::write(STDOUT_FILENO, bytes + done, count - done);
        if (written > 0) {
            done += static_cast<size_t>(written);
            continue;
        }
        if (written < 0 && !retryLater(errno))
            return false;
        // Output shares a non-blocking file with input, or the reader is slow.
        pollfd watched { STDOUT_FILENO, POLLOUT, 0 };
        (void)poll(&watched, 1, kOutputWaitMilliseconds);
    }
    return true;
}
