#pragma once

#include "QueloRelayStdio.h"

#include <cstddef>
#include <memory>

class QueloLocalPipe;

// Joins its standard input and output to the server's SketchUp socket on
// behalf of its parent (SketchUp), whose process id it announces. Bytes move
// unchanged both ways, at most kChunk per pass and direction, until standard
// input ends; a lost server only sends it back to connecting.
class QueloRelay {
public:
    static const size_t kChunk = 255;

    QueloRelay();
    ~QueloRelay();
    QueloRelay(const QueloRelay&) = delete;
    QueloRelay& operator=(const QueloRelay&) = delete;

    // Runs until standard input ends or standard output is closed.
    void run();

private:
    // Tries once a second; false when input ended meanwhile.
    bool connect();
    // One connection's life; false when the relay is to end.
    bool relay();
    bool passFromSocket();
    void passToSocket();
    void sendPending();
    // While no server listens: keeps what fits for the next connection and
    // notices the parent's end.
    void watchInput(int timeoutMilliseconds);
    void readInput();

    QueloRelayStdio stdio;
    std::unique_ptr<QueloLocalPipe> pipe;
    bool inputEnded = false;
    // Read from standard input, not yet taken by the socket; never shared
    // with what the socket brings.
    char pending[kChunk];
    size_t pendingStart = 0;
    size_t pendingEnd = 0;
    char fromSocket[kChunk];
};
