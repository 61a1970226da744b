#include "ChildProcess.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace QueloTest {

ChildProcess::~ChildProcess()
{
    stop();
}

bool ChildProcess::start(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnvironment,
                         int keepFd)
{
    if (argv.empty())
        return false;
    pid_ = fork();
    if (pid_ < 0)
        return false;
    if (pid_ == 0) {
        for (int fd = 3; fd < 1024; ++fd)
            if (fd != keepFd)
                close(fd);
        for (const std::string& entry : extraEnvironment)
            putenv(const_cast<char*>(entry.c_str()));
        std::vector<char*> args;
        for (const std::string& arg : argv)
            args.push_back(const_cast<char*>(arg.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    return true;
}

int ChildProcess::wait(int timeoutMilliseconds)
{
    if (pid_ <= 0)
        return status_;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMilliseconds);
    for (;;) {
        int status = 0;
        pid_t done = waitpid(pid_, &status, WNOHANG);
        if (done == pid_) {
            pid_ = -1;
            status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            return status_;
        }
        if (std::chrono::steady_clock::now() >= deadline)
            return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

bool ChildProcess::running()
{
    return pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == 0;
}

void ChildProcess::stop(int graceMilliseconds)
{
    if (pid_ <= 0)
        return;
    kill(pid_, SIGTERM);
    if (wait(graceMilliseconds) == -1 && pid_ > 0) {
        kill(pid_, SIGKILL);
        wait(5000);
    }
}

} // namespace QueloTest
