#include "Linux/QueloSingleInstance.h"

#include "QueloLogThread.h"

#include <QSocketNotifier>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

namespace {

const char kLockName[] = "QueloConnect.lock";
const char kSocketName[] = "QueloConnect.socket";
const char kReopenRequest[] = "reopen\n";
const char kReopenAnswer[] = "ok\n";
// A request must arrive this quickly; the GUI thread waits for it.
const int kRequestWaitMilliseconds = 500;

bool fillAddress(const std::string& path, sockaddr_un& address)
{
    memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path)
        return false;
    memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

// Reads until the text ends in a newline, the peer closes, or time runs out.
std::string readLine(int descriptor, int timeoutMilliseconds)
{
    std::string text;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMilliseconds);
    while (text.size() < 64 && (text.empty() || text.back() != '\n')) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd wait = { descriptor, POLLIN, 0 };
        if (left.count() <= 0 || poll(&wait, 1, static_cast<int>(left.count())) <= 0)
            break;
        char buffer[64];
        ssize_t got = recv(descriptor, buffer, sizeof buffer, 0);
        if (got <= 0)
            break;
        text.append(buffer, static_cast<size_t>(got));
    }
    return text;
}

bool sameUser(int descriptor)
{
    ucred peer;
    socklen_t length = sizeof peer;
    return getsockopt(descriptor, SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0 && peer.uid == getuid();
}

bool tryReopen(const std::string& socketPath)
{
    sockaddr_un address;
    if (!fillAddress(socketPath, address))
        return false;
    int descriptor = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (descriptor < 0)
        return false;
    bool answered = false;
    if (connect(descriptor, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        send(descriptor, kReopenRequest, strlen(kReopenRequest), MSG_NOSIGNAL) ==
            static_cast<ssize_t>(strlen(kReopenRequest))) {
        answered = readLine(descriptor, 2000) == kReopenAnswer;
    }
    close(descriptor);
    return answered;
}

} // namespace

QueloSingleInstance::QueloSingleInstance(std::string folder)
{
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    lockPath_ = folder + kLockName;
    socketPath_ = folder + kSocketName;
}

QueloSingleInstance::~QueloSingleInstance()
{
    stopListening();
    // The lock goes with the descriptor; the file stays for the next launch.
    if (lockDescriptor_ >= 0)
        close(lockDescriptor_);
}

QueloSingleInstance::Role QueloSingleInstance::acquire()
{
    if (lockDescriptor_ >= 0)
        return Role::Primary;
    failure_.clear();
    int descriptor = open(lockPath_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (descriptor < 0) {
        failure_ = std::string("cannot open ") + kLockName + ": " + strerror(errno);
        QueloLog(LOG_TYPE::ERROR, "Cannot open the instance lock %s: %s", lockPath_.c_str(), strerror(errno));
        return Role::Failed;
    }
    if (flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
        int error = errno;
        close(descriptor);
        if (error == EWOULDBLOCK)
            return Role::Secondary;
        failure_ = std::string("cannot lock ") + kLockName + ": " + strerror(error);
        QueloLog(LOG_TYPE::ERROR, "Cannot lock %s: %s", lockPath_.c_str(), strerror(error));
        return Role::Failed;
    }
    lockDescriptor_ = descriptor;
    return Role::Primary;
}

void QueloSingleInstance::stopListening()
{
    delete notifier_;
    notifier_ = nullptr;
    if (listenDescriptor_ < 0)
        return;
    close(listenDescriptor_);
    listenDescriptor_ = -1;
    unlink(socketPath_.c_str());
}

bool QueloSingleInstance::askRunningInstanceToReopen(int timeoutMilliseconds)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMilliseconds);
    while (!tryReopen(socketPath_)) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return true;
}

bool QueloSingleInstance::listen(std::function<void()> onReopen)
{
    sockaddr_un address;
    if (lockDescriptor_ < 0 || listenDescriptor_ >= 0 || !fillAddress(socketPath_, address)) {
        QueloLog(LOG_TYPE::ERROR, "Cannot listen for other launches on %s", socketPath_.c_str());
        return false;
    }
    int descriptor = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (descriptor < 0)
        return false;
    // We hold the lock, so a socket file left here belongs to an instance
    // that has ended.
    unlink(socketPath_.c_str());
    mode_t oldMask = umask(0077);
    bool bound = bind(descriptor, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    umask(oldMask);
    if (!bound || ::listen(descriptor, 4) != 0) {
        QueloLog(LOG_TYPE::ERROR, "Cannot listen on %s: %s", socketPath_.c_str(), strerror(errno));
        close(descriptor);
        return false;
    }
    listenDescriptor_ = descriptor;
    onReopen_ = std::move(onReopen);
    notifier_ = new QSocketNotifier(descriptor, QSocketNotifier::Read);
    QObject::connect(notifier_, &QSocketNotifier::activated, [this] { acceptRequest(); });
    return true;
}

void QueloSingleInstance::acceptRequest()
{
    int client = accept4(listenDescriptor_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0)
        return;
    if (!sameUser(client)) {
        QueloLog(LOG_TYPE::WARNING, "Ignored a launch request from another user");
        close(client);
        return;
    }
    bool reopen = readLine(client, kRequestWaitMilliseconds) == kReopenRequest;
    if (reopen)
        send(client, kReopenAnswer, strlen(kReopenAnswer), MSG_NOSIGNAL);
    close(client);
    if (!reopen)
        return;
    QueloLog(LOG_TYPE::DEBUG, "Another launch asked this instance to reopen");
    if (onReopen_)
        onReopen_();
}
