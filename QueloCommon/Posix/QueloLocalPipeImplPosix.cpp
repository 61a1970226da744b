#include "Posix/QueloLocalPipeImplPosix.h"

#include "QueloCommon.h"
#include "QueloLogThread.h"
#include "QueloStringUtils.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <new>
#include <thread>

namespace {

const int kListenBacklog = 16;
const int kSleepMilliseconds = 10000;
const auto kNoSocketPause = std::chrono::milliseconds(50);
const int kGreetingPolls = 255;
const auto kGreetingPollPause = std::chrono::milliseconds(10);
const size_t kWakeDrainBytes = 16;

bool wouldBlock(int error)
{
    return error == EAGAIN || error == EWOULDBLOCK || error == EINTR;
}

bool peerGone(int error)
{
    return error == EPIPE || error == ECONNRESET;
}

sockaddr_un addressFor(const std::string& path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return address;
}

// Both ends of a pipe; -1, logged, on failure.
int newPipeSocket()
{
    int descriptor = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (descriptor < 0)
        QueloLog(LOG_TYPE::ERROR, "Pipe socket failed: %d\n", errno);
    return descriptor;
}

// The folder may predate us with a wider mode; nobody else may reach the socket.
void keepFolderPrivate(const std::string& folder)
{
    struct stat info {};
    if (stat(folder.c_str(), &info) != 0 || (info.st_mode & 077) == 0)
        return;
    if (chmod(folder.c_str(), 0700) != 0)
        QueloLog(LOG_TYPE::WARNING, "Could not make the pipe folder private: %d", errno);
}

} // namespace

// The closing bar may be missing: signs, blanks, letters and numbers past
// 64 bits give no process id.
bool QueloLocalPipeImplPosix::parseGreeting(const std::string& text, unsigned long long& processId)
{
    if (text.empty() || text[0] != '|')
        return false;
    unsigned long long value = 0;
    size_t position = 1;
    for (; position < text.size() && text[position] >= '0' && text[position] <= '9'; ++position) {
        unsigned digit = static_cast<unsigned>(text[position] - '0');
        if (value > (ULLONG_MAX - digit) / 10)
            return false;
        value = value * 10 + digit;
    }
    if (position == 1 || (position < text.size() && text[position] != '|'))
        return false;
    processId = value;
    return true;
}

QueloLocalPipe* QueloLocalPipe::connect(const char* name, unsigned long long processId)
{
    auto* pipe = new (std::nothrow) QueloLocalPipeImplPosix(name, false, processId);
    if (pipe == nullptr)
        return nullptr;
    if (pipe->isConnected())
        return pipe;
    delete pipe;
    return nullptr;
}

QueloLocalPipeImplPosix::QueloLocalPipeImplPosix(const char* name, bool listening, unsigned long long processId)
{
    createWakePipe();
    peerPID = processId;
    connected = false;
    if (!buildSocketPath(name))
        return;
    if (listening)
        listenOnPath();
    else
        connectToPath();
}

QueloLocalPipeImplPosix::QueloLocalPipeImplPosix(int acceptedSocket)
{
    createWakePipe();
    socketDescriptor = acceptedSocket;
    peerPID = 0;
    connected = true;
    readGreeting();
}

QueloLocalPipeImplPosix::QueloLocalPipeImplPosix(int acceptedSocket, unsigned long long announcedPID)
{
    createWakePipe();
    socketDescriptor = acceptedSocket;
    peerPID = announcedPID;
    connected = true;
}

QueloLocalPipeImplPosix::~QueloLocalPipeImplPosix()
{
    if (wakeReadEnd != kNone)
        close(wakeReadEnd);
    if (wakeWriteEnd != kNone)
        close(wakeWriteEnd);
    wakeReadEnd = kNone;
    wakeWriteEnd = kNone;
    closeSocket();
}

void QueloLocalPipeImplPosix::createWakePipe()
{
    int ends[2] = {kNone, kNone};
    if (pipe2(ends, O_NONBLOCK | O_CLOEXEC) != 0) {
        QueloLog(LOG_TYPE::ERROR, "Failed to create self pipe: %d", errno);
        return;
    }
    wakeReadEnd = ends[0];
    wakeWriteEnd = ends[1];
}

bool QueloLocalPipeImplPosix::buildSocketPath(const char* name)
{
    if (name == nullptr || name[0] == '\0') {
        QueloLog(LOG_TYPE::ERROR, "Pipe has no name");
        return false;
    }
    std::string folder = QueloCommon::GetAppDataDirectory();
    if (folder.empty() || !QueloCommon::CreateAppDataDirectory()) {
        QueloLog(LOG_TYPE::ERROR, "No application data folder for pipe %s", name);
        return false;
    }
    keepFolderPrivate(folder);
    std::string path = folder + name + ".socket";
    if (path.size() > kMaxSocketPath) {
        QueloLog(LOG_TYPE::ERROR, "Pipe path too long (%zu bytes, at most %zu): %s", path.size(), kMaxSocketPath,
                 path.c_str());
        return false;
    }
    socketPath = path;
    return true;
}

void QueloLocalPipeImplPosix::listenOnPath()
{
    int descriptor = newPipeSocket();
    if (descriptor < 0)
        return;
    if (!bindPrivately(descriptor)) {
        close(descriptor);
        return;
    }
    if (::listen(descriptor, kListenBacklog) != 0) {
        QueloLog(LOG_TYPE::ERROR, "Pipe listen failed: %d\n", errno);
        close(descriptor);
        return;
    }
    if (!setNonBlock_(descriptor)) {
        close(descriptor);
        return;
    }
    socketDescriptor = descriptor;
}

// Binds over a stale file and makes the socket reachable by this user only.
bool QueloLocalPipeImplPosix::bindPrivately(int descriptor)
{
    struct stat info {};
    if (lstat(socketPath.c_str(), &info) == 0)
        unlink(socketPath.c_str());
    sockaddr_un address = addressFor(socketPath);
    // Linux creates the socket file with the socket's own mode (less the
    // umask), so it is never seen with wider rights before the chmod below.
    fchmod(descriptor, 0600);
    if (bind(descriptor, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
        QueloLog(LOG_TYPE::ERROR, "Pipe bind failed: %d\n", errno);
        return false;
    }
    if (chmod(socketPath.c_str(), 0600) != 0) {
        QueloLog(LOG_TYPE::ERROR, "Pipe chmod failed: %d\n", errno);
        unlink(socketPath.c_str());
        return false;
    }
    if (lstat(socketPath.c_str(), &info) == 0) {
        boundDevice = info.st_dev;
        boundInode = info.st_ino;
    }
    return true;
}

// Another instance may have bound the path since; its file has another inode.
void QueloLocalPipeImplPosix::removeSocketFile()
{
    if (boundInode == 0)
        return;
    struct stat info {};
    if (lstat(socketPath.c_str(), &info) == 0 && S_ISSOCK(info.st_mode) && info.st_dev == boundDevice &&
        info.st_ino == boundInode)
        unlink(socketPath.c_str());
    boundDevice = 0;
    boundInode = 0;
}

void QueloLocalPipeImplPosix::connectToPath()
{
    int descriptor = newPipeSocket();
    if (descriptor < 0)
        return;
    sockaddr_un address = addressFor(socketPath);
    if (::connect(descriptor, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
        QueloLog(LOG_TYPE::ERROR, "Pipe connect failed: %d\n", errno);
        close(descriptor);
        return;
    }
    // A blocking socket would break every caller's loop; better no connection.
    if (!setNonBlock_(descriptor)) {
        close(descriptor);
        return;
    }
    socketDescriptor = descriptor;
    connected = true;
    if (peerPID == 0)
        peerPID = static_cast<unsigned long long>(getpid());
    sendGreeting();
}

void QueloLocalPipeImplPosix::sendGreeting()
{
    std::string greeting = QueloStringUtils::format("|%lu|", static_cast<unsigned long>(peerPID));
    greeting.push_back('\0');
    // A fresh socket has room for these few bytes; the result tells nothing more.
    (void)send(socketDescriptor, greeting.data(), greeting.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
}

// One byte per poll, so nothing past the greeting's zero byte is taken.
void QueloLocalPipeImplPosix::readGreeting()
{
    std::string text;
    for (int attempt = 0; attempt < kGreetingPolls; ++attempt) {
        std::this_thread::sleep_for(kGreetingPollPause);
        char byte = 0;
        ssize_t count = recv(socketDescriptor, &byte, 1, MSG_DONTWAIT);
        if (count == 0 || (count < 0 && !wouldBlock(errno)))
            return;
        if (count < 0)
            continue;
        if (byte != '\0') {
            text.push_back(byte);
            continue;
        }
        unsigned long long processId = 0;
        if (parseGreeting(text, processId)) {
            peerPID = processId;
            QueloLog(LOG_TYPE::DEBUG, "Client pid read: %lu", static_cast<unsigned long>(peerPID));
        }
        return;
    }
}

// Checked before the greeting, so a refused peer cannot hold the listener.
int QueloLocalPipeImplPosix::acceptSameUser()
{
    int listening = socketDescriptor;
    if (listening == kNone)
        return kNone;
    int client = accept4(listening, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (client < 0)
        return kNone;
    if (!peerIsSameUser(client)) {
        close(client);
        return kNone;
    }
    return client;
}

QueloLocalPipe* QueloLocalPipeImplPosix::accept()
{
    int client = acceptSameUser();
    if (client == kNone)
        return nullptr;
    auto* pipe = new (std::nothrow) QueloLocalPipeImplPosix(client);
    if (pipe == nullptr)
        close(client);
    return pipe;
}

bool QueloLocalPipeImplPosix::peerIsSameUser(int descriptor)
{
    ucred peer{};
    socklen_t size = sizeof(peer);
    if (getsockopt(descriptor, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0) {
        QueloLog(LOG_TYPE::ERROR, "Pipe peer credentials unavailable: %d", errno);
        return false;
    }
    if (peer.uid == geteuid())
        return true;
    QueloLog(LOG_TYPE::ERROR, "Pipe peer refused: process %d of user %u", static_cast<int>(peer.pid),
             static_cast<unsigned>(peer.uid));
    return false;
}

void QueloLocalPipeImplPosix::sleep()
{
    int descriptor = socketDescriptor;
    if (descriptor == kNone) {
        std::this_thread::sleep_for(kNoSocketPause);
    } else {
        pollfd watched[2] = {};
        nfds_t count = 0;
        watched[count++] = pollfd{descriptor, POLLIN | POLLPRI, 0};
        if (wakeReadEnd != kNone)
            watched[count++] = pollfd{wakeReadEnd, POLLIN | POLLPRI, 0};
        poll(watched, count, kSleepMilliseconds);
    }
    drainWakePipe();
}

void QueloLocalPipeImplPosix::drainWakePipe()
{
    if (wakeReadEnd == kNone)
        return;
    char discarded[kWakeDrainBytes];
    (void)::read(wakeReadEnd, discarded, sizeof(discarded));
}

void QueloLocalPipeImplPosix::wakeup()
{
    if (wakeWriteEnd == kNone)
        return;
    const char byte = '1';
    // A full pipe already holds a wake-up; nothing is lost.
    (void)::write(wakeWriteEnd, &byte, 1);
}

void QueloLocalPipeImplPosix::stop()
{
    closeSocket();
    // Ends a sleep() that another thread may still be in on the old socket.
    wakeup();
}

void QueloLocalPipeImplPosix::closeSocket()
{
    int descriptor = socketDescriptor.exchange(kNone);
    if (descriptor != kNone)
        close(descriptor);
}

bool QueloLocalPipeImplPosix::isConnected()
{
    return connected;
}

unsigned long long QueloLocalPipeImplPosix::clientPID()
{
    return peerPID;
}

bool QueloLocalPipeImplPosix::read(void* buffer, unsigned long long size, unsigned long long& bytesRead)
{
    bytesRead = 0;
    int descriptor = socketDescriptor;
    if (descriptor == kNone || buffer == nullptr)
        return false;
    // recv of 0 bytes answers 0, which would read as a closed peer.
    if (size == 0)
        return true;
    ssize_t count = recv(descriptor, buffer, size, MSG_DONTWAIT);
    if (count > 0) {
        bytesRead = static_cast<unsigned long long>(count);
        return true;
    }
    if (count < 0 && wouldBlock(errno))
        return true;
    if (count == 0 || peerGone(errno)) {
        connected = false;
        return false;
    }
    QueloLog(LOG_TYPE::DEBUG, "pipe error: %d", errno);
    return false;
}

bool QueloLocalPipeImplPosix::write(void* bytes, unsigned long long count, unsigned long long& bytesWritten)
{
    bytesWritten = 0;
    wakeup();
    int descriptor = socketDescriptor;
    if (descriptor == kNone || (bytes == nullptr && count > 0))
        return false;
    ssize_t written = send(descriptor, bytes, count, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (written >= 0) {
        bytesWritten = static_cast<unsigned long long>(written);
        return true;
    }
    if (wouldBlock(errno))
        return true;
    if (peerGone(errno))
        connected = false;
    return false;
}

bool QueloLocalPipeImplPosix::setNonBlock_(int descriptor)
{
    return QueloCommon::SetNonBlocking(descriptor);
}
