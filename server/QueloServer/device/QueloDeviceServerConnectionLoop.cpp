// The authenticated loop: frames from the tablet go to the routing core, and
// queued frames and file chunks go out.
#include "QueloDeviceServerConnection.h"

#include "QueloCommon.h"
#include "QueloLogThread.h"
#include "QueloPBFileOOBStream.h"
#include "QueloSSL.h"
#include "QueloScreenshotThread.h"
#include "QueloServer.h"

#include <cstdio>

namespace {
const unsigned kIdleWaitMs = 500;
const unsigned kBusyWaitMs = 1;
// Chunks of a file are queued only while the queue is this short.
const size_t kMaxQueuedForChunks = 9;
const uint32_t kSketchTouches = 12;
} // namespace

void QueloDeviceServerConnection::_main_loop()
{
    _stream.setPayloadCap(QueloPBStream::kDefaultPayloadCap);
    _announceAuthenticated();
    // Frames that came in with the last proof are handled first.
    _dispatchFrames();
    for (;;) {
        _socketWait(_loopWaitMs());
        if (!_readFrames())
            return;
        _dispatchFrames();
        _queueStreamChunks();
        _drainSendQueue();
        if (_closeWanted())
            return;
    }
}

void QueloDeviceServerConnection::_announceAuthenticated()
{
    QueloServer& server = QueloServer::sharedServer();
    server.updateContext();
    QueloCommon::PostNotification("QueloNotificationDeviceConnected", _pairing.deviceHello().devicename());
    server.deviceDomainDatabaseRequest(static_cast<int>(_device_id));
    server.initDeviceOverlay(_device_id);
}

bool QueloDeviceServerConnection::_readFrames()
{
    return _readIntoStream("Closing a connection whose frame stream failed");
}

void QueloDeviceServerConnection::_dispatchFrames()
{
    while (_stream.hasMessage() && !_closeWanted())
        _dispatchFrame(_stream.messageType());
}

void QueloDeviceServerConnection::_dispatchFrame(int type)
{
    QueloServer& server = QueloServer::sharedServer();
    switch (type) {
    case QueloMessages::MessageQueloMessage:
        _handleQueloMessage();
        break;
    case QueloMessages::MessagePingMessage:
        _stream.popPingMessage();
        break;
    case QueloMessages::MessageFileRequestMessage:
        _handleFileRequest();
        break;
    case QueloMessages::MessageScreenshotMessage:
        _handleScreenshot();
        break;
    case QueloMessages::MessageMenuMessage: {
        QueloMessages::MenuMessage message = _stream.popMenuMessage();
        QueloPBStream::QueloPBStreamMessage raw = _stream.lastRawMessage();
        server.handleMenuMessage(message, raw, _device_id);
        break;
    }
    case QueloMessages::MessageKeyboardMessage: {
        QueloMessages::KeyboardMessage message = _stream.popKeyboardMessage();
        QueloPBStream::QueloPBStreamMessage raw = _stream.lastRawMessage();
        server.handleKeyboardMessage(message, raw, _device_id);
        break;
    }
    case QueloMessages::MessageOpcodeMessage: {
        QueloMessages::OpcodeMessage message = _stream.popOpcodeMessage();
        QueloPBStream::QueloPBStreamMessage raw = _stream.lastRawMessage();
        server.handleOpcodeMessage(message, raw, _device_id);
        break;
    }
    case QueloMessages::MessageActionItemPushMessage: {
        QueloMessages::ActionItemPushMessage message = _stream.popActionItemPushMessage();
        QueloPBStream::QueloPBStreamMessage raw = _stream.lastRawMessage();
        server.handleActionItemPushMessage(message, raw);
        break;
    }
    case QueloMessages::MessageActionItemActivityMessage:
        _handleActionItemActivity();
        break;
    default:
        _handleUnknown(type);
        break;
    }
}

void QueloDeviceServerConnection::_handleQueloMessage()
{
    QueloMessages::QueloMessage message = _stream.popQueloMessage();
    QueloPBStream::QueloPBStreamMessage raw = _stream.lastRawMessage();
    // A sketch stroke goes to the sketch overlay, never to the plug-ins.
    if (message.gesture() == QueloMessages::PanGesture && message.pan().numberoftouches() == kSketchTouches)
        QueloServer::sharedServer().handleDeviceSketch(_device_id, message);
    else
        QueloServer::sharedServer().handleQueloMessage(message, raw, _device_id);
}

void QueloDeviceServerConnection::_handleFileRequest()
{
    QueloMessages::FileRequestMessage request = _stream.popFileRequestMessage();
    QueloPBStream::QueloPBStreamMessage raw = _stream.lastRawMessage();
    QueloPBFileOOBStream* chunks = nullptr;
    QueloMessages::FileResponseMessage response =
        QueloServer::sharedServer().handleFileRequestMessage(request, raw, &chunks, _device_id);
    sendPBMessage(QueloMessages::MessageFileResponseMessage, &response);
    if (chunks == nullptr)
        return;
    {
        std::lock_guard<std::recursive_mutex> guard(objectLock);
        streamQueueItem item;
        item.stream.reset(chunks);
        _stream_queue.push_back(std::move(item));
    }
    _ResumeThread();
}

void QueloDeviceServerConnection::_handleScreenshot()
{
    QueloMessages::ScreenshotMessage request = _stream.popScreenshotMessage();
    // The answer goes to the tablet that asked, whatever id it wrote.
    request.set_deviceid(_device_id);
    if (QueloScreenshotThread* queue = QueloServer::sharedServer().screenshotThread())
        queue->handleScreenshotMessage(request);
}

void QueloDeviceServerConnection::_handleActionItemActivity()
{
    QueloMessages::ActionItemActivityMessage message = _stream.popActionItemActivityMessage();
    QueloPBStream::QueloPBStreamMessage raw = _stream.lastRawMessage();
    if (message.activitytype() == QueloMessages::ActionItemActivityMessage::ActivityNone) {
        _storeActionSetImages(message);
        return;
    }
    QueloServer::sharedServer().handleActionItemActivityMessage(message, raw, &_ring_menu);
}

void QueloDeviceServerConnection::_handleUnknown(int type)
{
    _stream.popUnknownMessage();
    QueloPBStream::QueloPBStreamMessage raw = _stream.lastRawMessage();
    printf("Got an unknown PB message: %d\n", type);
    fflush(stdout);
    QueloServer::sharedServer().handleUnknownMessage(type, raw, _device_id);
}

// --- out-of-band chunks and the send queue -----------------------------------

void QueloDeviceServerConnection::_queueStreamChunks()
{
    std::lock_guard<std::recursive_mutex> guard(objectLock);
    if (_stream_queue.empty() || _send_queue.size() > kMaxQueuedForChunks)
        return;
    QueloPBFileOOBStream* stream = _stream_queue.front().stream.get();
    unsigned long long total = 0;
    do {
        QueloMessages::FileResponseOOBChunk chunk = stream->nextChunk();
        total += chunk.inlinedata().size();
        sendPBMessage(QueloMessages::MessageFileResponseOOBChunkMessage, &chunk);
    } while (total <= stream->maxChunkSize() && !stream->eof());
    if (stream->eof())
        _stream_queue.pop_front();
}

bool QueloDeviceServerConnection::_queuesBusy()
{
    std::lock_guard<std::recursive_mutex> guard(objectLock);
    return !_send_queue.empty() || !_stream_queue.empty();
}

// Chunks wait for nothing but room in the send queue: with it empty the next
// pass only looks for input. Queued frames wait for the socket (POLLOUT) at
// most 1 ms.
unsigned QueloDeviceServerConnection::_loopWaitMs()
{
    std::lock_guard<std::recursive_mutex> guard(objectLock);
    if (_send_queue.empty())
        return _stream_queue.empty() ? kIdleWaitMs : 0;
    return kBusyWaitMs;
}

bool QueloDeviceServerConnection::_drainSendQueue()
{
    while (!_closeWanted()) {
        std::lock_guard<std::recursive_mutex> guard(objectLock);
        if (_send_queue.empty())
            return true;
        queueItem& item = _send_queue.front();
        int32_t left = static_cast<int32_t>(item.frame.length - item.cursor);
        int sent = QueloSSL::sharedSSL().send(_ssl, item.frame.data + item.cursor, left);
        if (sent == 0) {
            // The socket is full: the rest goes once it takes more, from here.
            return true;
        }
        if (sent > 0 && sent < left) {
            // One record went out; the socket may well take the next.
            item.cursor += static_cast<uint32_t>(sent);
            continue;
        }
        // Written whole, or the connection broke (the next read notices).
        _send_queue_bytes -= item.frame.length;
        QueloPBStream::streamPBMessageFree(item.frame);
        _send_queue.pop_front();
        if (sent < 0)
            return false;
    }
    return true;
}
