// A tablet connection's life: construction, its thread's course, queueing and
// destruction.
#include "QueloDeviceServerConnection.h"

#include "Overlay.h"
#include "QueloAnalyticsThread.h"
#include "QueloLogThread.h"
#include "QueloServer.h"

#include <unistd.h>

#include <cstdio>

std::atomic<int64_t> QueloDeviceServerConnection::helloTimeLimitMs { kDefaultHelloTimeLimit.count() };

void QueloDeviceServerConnection::setHelloTimeLimit(std::chrono::milliseconds limit)
{
    helloTimeLimitMs = limit.count();
}

QueloDeviceServerConnection::QueloDeviceServerConnection(int socket, unsigned deviceId)
    : _socket(socket)
    , _device_id(deviceId)
    , _pairing(*this)
{
    _hello_deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(helloTimeLimitMs.load());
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
        queueItem item;
        item.frame = frame;
        _send_queue.push_back(item);
    }
    _ResumeThread();
}
