#include "RelayChild.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

namespace QueloSketchupTest {

namespace {

    void closeIfOpen(int& descriptor)
    {
        if (descriptor >= 0)
            close(descriptor);
        descriptor = -1;
    }

} // namespace

RelayChild::~RelayChild()
{
    closeIfOpen(input_);
    closeIfOpen(output_);
    closeIfOpen(inputReadEnd_);
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
}

bool RelayChild::start()
{
    int in[2];
    int out[2];
    if (pipe2(in, O_CLOEXEC) != 0)
        return false;
    if (pipe2(out, O_CLOEXEC) != 0) {
        close(in[0]);
        close(in[1]);
        return false;
    }
    pid_ = fork();
    if (pid_ == 0) {
        dup2(in[0], STDIN_FILENO);
        dup2(out[1], STDOUT_FILENO);
        execl(QUELO_RELAY, QUELO_RELAY, static_cast<char*>(nullptr));
        _exit(127);
    }
    inputReadEnd_ = in[0];
    input_ = in[1];
    output_ = out[0];
    close(out[1]);
    return pid_ > 0;
}

bool RelayChild::writeInput(const std::string& bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t written = write(input_, bytes.data() + done, bytes.size() - done);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        done += static_cast<size_t>(written);
    }
    return true;
}

size_t RelayChild::writeInputNow(const char* bytes, size_t count)
{
    int flags = fcntl(input_, F_GETFL, 0);
    if (flags < 0 || fcntl(input_, F_SETFL, flags | O_NONBLOCK) != 0)
        return 0;
    ssize_t written = write(input_, bytes, count);
    (void)fcntl(input_, F_SETFL, flags);
    return written > 0 ? static_cast<size_t>(written) : 0;
}

void RelayChild::closeInput() { closeIfOpen(input_); }

void RelayChild::closeOutput() { closeIfOpen(output_); }

std::string RelayChild::readOutput(size_t count, int timeoutMilliseconds)
{
    std::string bytes;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMilliseconds);
    while (bytes.size() < count && std::chrono::steady_clock::now() < deadline) {
        pollfd watched { output_, POLLIN, 0 };
        if (poll(&watched, 1, 50) <= 0)
            continue;
        char chunk[4096];
        ssize_t got = read(output_, chunk, std::min(sizeof(chunk), count - bytes.size()));
        if (got <= 0)
            break;
        bytes.append(chunk, static_cast<size_t>(got));
    }
    return bytes;
}

bool RelayChild::readOutputNow(std::string& bytes)
{
    for (;;) {
        pollfd watched { output_, POLLIN, 0 };
        if (poll(&watched, 1, 0) <= 0)
            return true;
        char chunk[4096];
        ssize_t got = read(output_, chunk, sizeof(chunk));
        if (got <= 0)
            return false;
        bytes.append(chunk, static_cast<size_t>(got));
    }
}

bool RelayChild::limitOutput(int bytes) { return fcntl(output_, F_SETPIPE_SZ, bytes) >= 0; }

int RelayChild::wait(int timeoutMilliseconds)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMilliseconds);
    while (pid_ > 0) {
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        if (std::chrono::steady_clock::now() >= deadline)
            return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return -1;
}

size_t RelayChild::inputWaiting()
{
    int count = 0;
    if (ioctl(inputReadEnd_, FIONREAD, &count) != 0 || count < 0)
        return 0;
    return static_cast<size_t>(count);
}

bool RelayChild::inputNonBlocking()
{
    int flags = fcntl(inputReadEnd_, F_GETFL, 0);
    return flags >= 0 && (flags & O_NONBLOCK) != 0;
}

} // namespace QueloSketchupTest
