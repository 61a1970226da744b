// The TLS handshake of a new connection and the wait for input.
#include "QueloDeviceServerConnection.h"

#include "QueloCommon.h"
#include "QueloLogThread.h"
#include "QueloSSL.h"

#include <fcntl.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <unistd.h>

namespace {
const unsigned kHandshakeWaitMs = 50;
const int kReadSize = 512;
} // namespace

bool QueloDeviceServerConnection::_openWakePipe()
{
    if (pipe2(_wake_pipe, O_NONBLOCK | O_CLOEXEC) == 0)
        return true;
    // Without it the loop still notices queued frames at its next time-out.
    QueloLog(LOG_TYPE::WARNING, "Connection wake-up pipe could not be made");
    _wake_pipe[0] = _wake_pipe[1] = -1;
    return false;
}

void QueloDeviceServerConnection::_drainWakePipe()
{
    char bytes[64];
    while (_wake_pipe[0] >= 0 && read(_wake_pipe[0], bytes, sizeof bytes) > 0) {
    }
}

int QueloDeviceServerConnection::_socketWait(unsigned milliseconds)
{
    // Bytes that OpenSSL has already decrypted never show on the socket.
    if (_ssl != nullptr && SSL_pending(_ssl) > 0)
        return 1;
    if (_socket < 0)
        return -1;
    short socketEvents = POLLIN | POLLPRI;
    if (_sendPending())
        socketEvents |= POLLOUT;
    pollfd waits[2] = {
        { _socket, socketEvents, 0 },
        { _wake_pipe[0], POLLIN, 0 },
    };
    nfds_t count = _wake_pipe[0] >= 0 ? 2 : 1;
    int result = poll(waits, count, static_cast<int>(milliseconds));
    if (count == 2 && (waits[1].revents & POLLIN) != 0)
        _drainWakePipe();
    return result;
}

bool QueloDeviceServerConnection::_sendPending()
{
    std::lock_guard<std::recursive_mutex> guard(objectLock);
    return !_send_queue.empty();
}

bool QueloDeviceServerConnection::_closeWanted()
{
    return stopRequested;
}

// Every stage before authentication counts, except the time a prompt is on
// screen: the user may take long to answer, an idle peer may not.
bool QueloDeviceServerConnection::_pairingOverdue()
{
    auto now = std::chrono::steady_clock::now();
    if (_prompt_on_screen)
        _pairing_deadline = now + std::chrono::milliseconds(helloTimeLimitMs.load());
    if (_authenticated || now < _pairing_deadline)
        return false;
    QueloLog(LOG_TYPE::INFO, "Closing a connection that did not authenticate in time");
    return true;
}

// One read into the frame stream, for both loops; false once the connection
// is to close.
bool QueloDeviceServerConnection::_readIntoStream(const char* failedStreamLog)
{
    char buffer[kReadSize];
    int count = QueloSSL::sharedSSL().recv(_ssl, buffer, kReadSize);
    if (count < 0)
        return false;
    if (count > 0)
        _stream.processBytes(buffer, static_cast<unsigned long>(count));
    if (_stream.failed()) {
        QueloLog(LOG_TYPE::WARNING, "%s", failedStreamLog);
        return false;
    }
    return true;
}

bool QueloDeviceServerConnection::_ssl_connect_loop()
{
    if (_socket < 0)
        return false;
    if (!QueloCommon::SetNonBlocking(_socket))
        return false;
    _ssl = QueloSSL::sharedSSL().initSSLSocket(_socket);
    if (_ssl == nullptr) {
        QueloLog(LOG_TYPE::ERROR, "initSSLSocket failed");
        return false;
    }
    while (!_tls_accepted) {
        if (_closeWanted())
            return false;
        if (_pairingOverdue()) {
            _chargePeer(QueloDevicePenalties::Offence::Overdue);
            return false;
        }
        int result = QueloSSL::sharedSSL().acceptSSL(_ssl);
        if (result == 0) {
            _tls_accepted = true;
        } else if (result == 1) {
            _socketWait(kHandshakeWaitMs);
        } else {
            QueloLog(LOG_TYPE::ERROR, "SSL accept failed: %d", result);
            _chargePeer(QueloDevicePenalties::Offence::Dropped);
            return false;
        }
    }
    return true;
}
