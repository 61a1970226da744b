#include "QueloRelay.h"

#include "QueloLocalPipe.h"

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace {

const char* const kSocketName = "QueloServerPluginSketchup";
const int kRetryMilliseconds = 1000;
const auto kPassPause = std::chrono::milliseconds(1);

} // namespace

QueloRelay::QueloRelay() = default;

QueloRelay::~QueloRelay() = default;

void QueloRelay::run()
{
    // A closed standard output must end the relay, not kill it.
    signal(SIGPIPE, SIG_IGN);
    if (!stdio.makeInputNonBlocking())
        return;
    while (connect() && relay()) { }
}

bool QueloRelay::connect()
{
    for (;;) {
        pipe.reset(QueloLocalPipe::connect(kSocketName, static_cast<unsigned long long>(getppid())));
        if (pipe)
            return true;
        watchInput(kRetryMilliseconds);
        if (inputEnded)
            return false;
    }
}

bool QueloRelay::relay()
{
    bool outputOpen = true;
    while (pipe->isConnected()) {
        outputOpen = passFromSocket();
        // Input read now would only be lost with a connection seen closed.
        if (!outputOpen || !pipe->isConnected())
            break;
        passToSocket();
        if (inputEnded)
            break;
        std::this_thread::sleep_for(kPassPause);
    }
    // Bytes the old connection did not take mean nothing to a new one.
    pipe.reset();
    pendingStart = pendingEnd = 0;
    return outputOpen && !inputEnded;
}

bool QueloRelay::passFromSocket()
{
    unsigned long long count = 0;
    if (!pipe->read(fromSocket, sizeof(fromSocket), count) || count == 0)
        return true;
    return stdio.writeOutput(fromSocket, static_cast<size_t>(count));
}

void QueloRelay::passToSocket()
{
    if (pendingStart < pendingEnd) {
        sendPending();
        return;
    }
    if (stdio.waitForInput(0)) {
        readInput();
        sendPending();
    }
}

void QueloRelay::sendPending()
{
    if (pendingStart == pendingEnd)
        return;
    unsigned long long written = 0;
    if (pipe->write(pending + pendingStart, pendingEnd - pendingStart, written))
        pendingStart += static_cast<size_t>(written);
    if (pendingStart == pendingEnd)
        pendingStart = pendingEnd = 0;
}

void QueloRelay::watchInput(int timeoutMilliseconds)
{
    if (pendingEnd < sizeof(pending)) {
        if (stdio.waitForInput(timeoutMilliseconds))
            readInput();
        return;
    }
    // Full: only the end of input is still of interest.
    if (stdio.waitForInputEnd(timeoutMilliseconds))
        inputEnded = true;
}

void QueloRelay::readInput()
{
    size_t count = 0;
    QueloRelayStdio::ReadResult result = stdio.readInput(pending + pendingEnd, sizeof(pending) - pendingEnd, count);
    if (result == QueloRelayStdio::ReadResult::Ended)
        inputEnded = true;
    pendingEnd += count;
}
