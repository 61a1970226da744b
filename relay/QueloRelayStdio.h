#pragma once

#include <cstddef>

// The relay's side of its standard input and output. Standard input is made
// non-blocking for the relay's life and gets its flags back when this object
// goes; standard output is always written whole.
class QueloRelayStdio {
public:
    enum class ReadResult { Bytes, Nothing, Ended };

    QueloRelayStdio() = default;
    ~QueloRelayStdio();
    QueloRelayStdio(const QueloRelayStdio&) = delete;
    QueloRelayStdio& operator=(const QueloRelayStdio&) = delete;

    // Adds the non-blocking flag to standard input; false when it cannot.
    bool makeInputNonBlocking();
    // Waits at most timeoutMilliseconds for input, or for its end.
    bool waitForInput(int timeoutMilliseconds);
    // Waits at most timeoutMilliseconds for every writer of standard input
    // to be gone, without reading; true when they are.
    bool waitForInputEnd(int timeoutMilliseconds);
    // At most size bytes of what waits now; Ended at the end of input or on
    // an error that leaves nothing more to read.
    ReadResult readInput(char* buffer, size_t size, size_t& count);
    // Writes every byte, through short writes, interruptions and a full
    // pipe; false when standard output is closed or fails.
    bool writeOutput(const char* bytes, size_t count);

private:
    int savedInputFlags = -1;
};
