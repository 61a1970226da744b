#include "PipeTestSupport.h"

#include "QueloCommon.h"

#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>

namespace QueloPipeTest {

PipeTest::PipeTest()
{
    logger = new QueloLogThread;
}

PipeTest::~PipeTest()
{
    delete logger;
}

std::string socketPathOf(const std::string& name)
{
    return QueloCommon::GetAppDataDirectory() + name + ".socket";
}

int rawConnect(const std::string& path)
{
    int descriptor = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (descriptor < 0)
        return -1;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
    if (connect(descriptor, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
        int error = errno;
        close(descriptor);
        errno = error;
        return -1;
    }
    return descriptor;
}

bool sendAll(int descriptor, const std::string& bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t count = send(descriptor, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (count <= 0)
            return false;
        done += static_cast<size_t>(count);
    }
    return true;
}

std::unique_ptr<QueloLocalPipe> acceptWithin(QueloLocalPipeImplPosix& listener, int seconds)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
        if (QueloLocalPipe* accepted = listener.accept())
            return std::unique_ptr<QueloLocalPipe>(accepted);
        listener.sleep();
    }
    return nullptr;
}

std::string readBytes(QueloLocalPipe& pipe, size_t count, int seconds)
{
    std::string received;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (received.size() < count && std::chrono::steady_clock::now() < deadline) {
        char buffer[4096];
        unsigned long long got = 0;
        if (!pipe.read(buffer, std::min(sizeof(buffer), count - received.size()), got))
            break;
        received.append(buffer, got);
        if (got == 0)
            pipe.sleep();
    }
    return received;
}

std::string readSlowly(QueloLocalPipe& pipe, size_t count, size_t chunkBytes, std::chrono::microseconds pause)
{
    std::string bytes;
    std::string buffer(chunkBytes, '\0');
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (bytes.size() < count && std::chrono::steady_clock::now() < deadline) {
        unsigned long long got = 0;
        if (!pipe.read(buffer.data(), buffer.size(), got))
            break;
        bytes.append(buffer.data(), got);
        if (got > 0)
            deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        std::this_thread::sleep_for(got == 0 ? std::chrono::microseconds(1000) : pause);
    }
    return bytes;
}

pid_t forkChild(const std::function<int()>& body)
{
    fflush(nullptr);
    pid_t child = fork();
    if (child == 0)
        _exit(body());
    return child;
}

int waitChild(pid_t child, int timeoutMilliseconds)
{
    if (child <= 0)
        return -1;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMilliseconds);
    for (;;) {
        int status = 0;
        if (waitpid(child, &status, WNOHANG) == child)
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        if (std::chrono::steady_clock::now() >= deadline) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

long long millisecondsOf(const std::function<void()>& action)
{
    auto start = std::chrono::steady_clock::now();
    action();
    auto spent = std::chrono::steady_clock::now() - start;
    return std::chrono::duration_cast<std::chrono::milliseconds>(spent).count();
}

} // namespace QueloPipeTest
