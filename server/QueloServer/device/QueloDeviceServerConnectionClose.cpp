// Closing a connection: once, on the connection's own thread (or in the
// destructor after that thread has ended).
#include "QueloDeviceServerConnection.h"

#include "QueloAnalyticsThread.h"
#include "QueloCommon.h"
#include "QueloSSL.h"
#include "QueloScreenshotThread.h"
#include "QueloServer.h"
#include "QueloServerPluginSystemInputWorker.h"

#include <sys/socket.h>
#include <unistd.h>

void QueloDeviceServerConnection::_disconnect()
{
    std::string name;
    {
        std::lock_guard<std::recursive_mutex> guard(objectLock);
        if (_socket < 0)
            return;
        // close_notify must go out on the socket before it is closed.
        if (_ssl != nullptr) {
            QueloSSL::sharedSSL().shutdownSSLSocket(_ssl);
            _ssl = nullptr;
        }
        shutdown(_socket, SHUT_RDWR);
        close(_socket);
        _socket = -1;
        name = _device_name;
    }
    QueloServer::sharedServer().uninitDeviceOverlay(_device_id);
    // Its waiting screenshot would be captured for nobody.
    if (QueloScreenshotThread* queue = QueloServer::sharedServer().screenshotThread())
        queue->dropRequestsOf(_device_id);
    QueloServerPluginSystemInputWorker::dropRequestsOfEveryWorker(_device_id);
    QueloCommon::PostNotification("QueloNotificationDeviceDisconnected", name);
    const QueloMessages::DeviceHelloMessage& hello = _pairing.deviceHello();
    QueloAnalyticsThread::TrackClientStop(connectionUUID, static_cast<int>(_device_id), hello.deviceenvironment(),
                                          hello.deviceappversion());
}

void QueloDeviceServerConnection::_releaseQueues()
{
    std::lock_guard<std::recursive_mutex> guard(objectLock);
    for (queueItem& item : _send_queue)
        QueloPBStream::streamPBMessageFree(item.frame);
    _send_queue.clear();
    _send_queue_bytes = 0;
    _stream_queue.clear();
}
