#pragma once

#include <functional>

class QSocketNotifier;

// Turns SIGTERM, SIGINT and SIGHUP into a call on the GUI thread. The signal
// handler only writes the signal's number into a pipe; the orderly
// termination runs from the event loop, where it may lock, log and free.
class QueloTerminationSignals {
public:
    QueloTerminationSignals() = default;
    ~QueloTerminationSignals();
    QueloTerminationSignals(const QueloTerminationSignals&) = delete;
    QueloTerminationSignals& operator=(const QueloTerminationSignals&) = delete;

    // Needs a Qt application. One instance per process; false when the pipe
    // or a handler cannot be installed.
    bool install(std::function<void(int signalNumber)> onSignal);

private:
    void readSignals();

    int readEnd_ = -1;
    QSocketNotifier* notifier_ = nullptr;
    std::function<void(int)> onSignal_;
};
