// A tablet connection's life: construction, its thread's course, queueing and
// destruction.
#include "QueloDeviceServerConnection.h"

#include "Overlay.h"
#include "QueloAnalyticsThread.h"
#include "QueloLogThread.h"
#include "QueloServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>

namespace {

std::string peerAddressOf(int socket)
{
    sockaddr_in address {};
    socklen_t length = sizeof address;
    char text[INET_ADDRSTRLEN] = { 0 };
    if (getpeername(socket, reinterpret_cast<sockaddr*>(&address), &length) != 0 || address.sin_family != AF_INET ||
        inet_ntop(AF_INET, &address.sin_addr, text, sizeof text) == nullptr)
        return std::string();
    return text;
}

} // namespace

std::atomic<int64_t> QueloDeviceServerConnection::helloTimeLimitMs { kDefaultHelloTimeLimit.count() };

std::atomic<size_t> QueloDeviceServerConnection::sendQueueLimit { kDefaultSendQueueLimit };

void QueloDeviceServerConnection::setSendQueueLimit(size_t bytes)
{
    sendQueueLimit = bytes;
}

void QueloDeviceServerConnection::setHelloTimeLimit(std::chrono::milliseconds limit)
{
    helloTimeLimitMs = limit.count();
}

QueloDeviceServerConnection::QueloDeviceServerConnection(int socket, unsigned deviceId,
                                                         std::shared_ptr<QueloDevicePenalties> penalties)
    : _socket(socket)
    , _device_id(deviceId)
    , _penalties(std::move(penalties))
    , _pairing(*this)
{
    _pairing_deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(helloTimeLimitMs.load());
    _peer_address = peerAddressOf(socket);
    _openWakePipe();
    _startThread();
}

QueloDeviceServerConnection::~QueloDeviceServerConnection()
{
    printf("Connection destructor called");
    fflush(stdout);
    stopLoop();
    // The thread has ended: nothing else touches the socket now.
    _disconnect();
    _releaseWindows();
    Overlay::ShowOverlay(99, 99, 99, 2);
    _releaseQueues();
    for (int& end : _wake_pipe) {
        if (end >= 0)
            close(end);
        end = -1;
    }
}

unsigned QueloDeviceServerConnection::deviceId()
{
    return _device_id;
}

std::string QueloDeviceServerConnection::description()
{
    std::lock_guard<std::recursive_mutex> guard(objectLock);
    return "Device: " + _device_name;
}

void QueloDeviceServerConnection::disconnect()
{
    // The close itself runs on the connection's thread, which owns the TLS
    // object and the socket.
    stopRequested = true;
    _ResumeThread();
}

void QueloDeviceServerConnection::_ResumeThread()
{
    QueloThreadImplPosix::_ResumeThread();
    if (_wake_pipe[1] >= 0) {
        char wake = 1;
        // A full pipe already holds a wake-up.
        ssize_t ignored = write(_wake_pipe[1], &wake, 1);
        (void)ignored;
    }
}

void QueloDeviceServerConnection::_threadEntryPoint()
{
    printf("Started socket thread: %d\n", _socket);
    fflush(stdout);
    connectionUUID = QueloServer::generateUUID();
    if (_ssl_connect_loop() && _authentication_loop() == 1) {
        const QueloMessages::DeviceHelloMessage& hello = _pairing.deviceHello();
        QueloAnalyticsThread::TrackClientStart(connectionUUID, static_cast<int>(_device_id),
                                               hello.deviceenvironment(), hello.deviceappversion());
        _main_loop();
    }
    _releaseWindows();
    _disconnect();
    stopped = true;
}

void QueloDeviceServerConnection::sendPBMessage(QueloMessages::MessageType type,
                                                const google::protobuf::Message* message)
{
    bool pairingMessage =
        type == QueloMessages::MessageServerHelloMessage || type == QueloMessages::MessageAuthResponseMessage;
    if (!_authenticated && !pairingMessage) {
        QueloLog(LOG_TYPE::DEBUG, "Did not send message of type %d. Not authenticated", static_cast<int>(type));
        return;
    }
    if (message == nullptr)
        return;
    QueloPBStream::QueloPBStreamMessage frame = QueloPBStream::encodePBMessage(type, message);
    if (frame.data == nullptr) {
        QueloLog(LOG_TYPE::ERROR, "Could not encode a message of type %d", static_cast<int>(type));
        return;
    }
    {
        std::lock_guard<std::recursive_mutex> guard(objectLock);
        // One frame always fits, however large; past the limit the tablet
        // is not reading and would grow the server without bound.
        if (!_send_queue.empty() && _send_queue_bytes + frame.length > sendQueueLimit) {
            QueloPBStream::streamPBMessageFree(frame);
            if (!stopRequested)
                QueloLog(LOG_TYPE::WARNING, "Closing a connection whose tablet does not read: %zu bytes queued",
                         _send_queue_bytes);
            stopRequested = true;
        } else {
            queueItem item;
            item.frame = frame;
            _send_queue.push_back(item);
            _send_queue_bytes += frame.length;
        }
    }
    _ResumeThread();
}
