#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace QueloTest {

// A child process started for a test and stopped by its process id.
class ChildProcess {
public:
    ChildProcess() = default;
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Starts argv[0] from PATH with the given arguments; extraEnvironment
    // entries are "NAME=value". keepFd stays open in the child (-1: none).
    bool start(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnvironment = {},
               int keepFd = -1);
    // SIGTERM, then SIGKILL after the grace period; reaps the child.
    void stop(int graceMilliseconds = 2000);
    // Waits for the child to end; its exit status, or -1 on a signal or time-out.
    int wait(int timeoutMilliseconds);
    bool running();
    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
    int status_ = -1;
};

} // namespace QueloTest
