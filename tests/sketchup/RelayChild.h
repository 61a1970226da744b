#pragma once

#include <sys/types.h>

#include <string>

namespace QueloSketchupTest {

// QueloRelay started as this process's child with its standard input and
// output on pipes, as SketchUp starts it. Stopped by its process id.
class RelayChild {
public:
    RelayChild() = default;
    ~RelayChild();
    RelayChild(const RelayChild&) = delete;
    RelayChild& operator=(const RelayChild&) = delete;

    bool start();
    // Writes every byte to the relay's standard input (blocking).
    bool writeInput(const std::string& bytes);
    // Writes what the relay's standard input takes now, without waiting;
    // the count written.
    size_t writeInputNow(const char* bytes, size_t count);
    void closeInput();
    void closeOutput();
    // Reads until count bytes have come or the time is up.
    std::string readOutput(size_t count, int timeoutMilliseconds);
    // Appends what the relay has written and not been read yet, without
    // waiting; false once its output has ended.
    bool readOutputNow(std::string& bytes);
    // Makes the relay's standard output hold at most about that many bytes.
    bool limitOutput(int bytes);
    // The relay's exit status; -1 after a signal or when still running.
    int wait(int timeoutMilliseconds);
    // Bytes written to the relay's standard input that it has not read yet.
    size_t inputWaiting();
    // Whether the relay's standard input is non-blocking right now.
    bool inputNonBlocking();

    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
    int input_ = -1;
    int output_ = -1;
    // Our copy of the relay's end of its input, to look at its flags.
    int inputReadEnd_ = -1;
};

} // namespace QueloSketchupTest
