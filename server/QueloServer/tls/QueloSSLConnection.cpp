// Per-connection TLS: the handshake step, reads, writes and closing. Every
// result is read through SSL_get_error, after a cleared error queue, so the
// error reported is the one this call raised.
#include "QueloSSL.h"

#include "QueloLogThread.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/ssl.h>

#include <cerrno>

namespace {

std::string lastErrorText()
{
    char text[256] = {0};
    ERR_error_string_n(ERR_peek_last_error(), text, sizeof text);
    return text;
}

// After a fatal error the library must not send close_notify; quiet
// shutdown makes the later SSL_shutdown a no-op on the wire.
void markBroken(SSL* ssl)
{
    SSL_set_quiet_shutdown(ssl, 1);
}

void logAccepted(QueloSSL& endpoint, SSL* ssl)
{
    QueloLog(LOG_TYPE::DEBUG, "SSL connection was accepted");
    QueloLog(LOG_TYPE::DEBUG, "SSL connection key: %s", endpoint.publicKeyHex(SSL_get_certificate(ssl)).c_str());
    const SSL_CIPHER* cipher = SSL_get_current_cipher(ssl);
    int algorithmBits = 0;
    SSL_CIPHER_get_bits(cipher, &algorithmBits);
    QueloLog(LOG_TYPE::DEBUG, "SSL cipher: %s (%s)", SSL_CIPHER_get_name(cipher), SSL_CIPHER_get_version(cipher));
    QueloLog(LOG_TYPE::DEBUG, "SSL num bits: %d", algorithmBits);
}

// SSL_read and SSL_write fail the same way; only what is logged differs.
int transferResult(SSL* ssl, int result, bool reading)
{
    if (result > 0)
        return result;
    int systemError = errno;
    int error = SSL_get_error(ssl, result);
    switch (error) {
    case SSL_ERROR_WANT_READ:
    case SSL_ERROR_WANT_WRITE:
        return 0;
    case SSL_ERROR_ZERO_RETURN:
        QueloLog(LOG_TYPE::ERROR, "SSL connection reset");
        return -1;
    case SSL_ERROR_SSL:
        // Also an end of the stream without close_notify: the peer is gone.
        if (reading)
            QueloLog(LOG_TYPE::ERROR, "SSL_ERROR: %d - %s\n", result, lastErrorText().c_str());
        markBroken(ssl);
        ERR_clear_error();
        return -1;
    case SSL_ERROR_SYSCALL:
        QueloLog(LOG_TYPE::ERROR,
                 reading ? "Got SSL_ERROR_SYSCALL, errno: %d. Disconnecting."
                         : "Got SSL_ERROR_SYSCALL on write, errno: %d. Disconnecting.",
                 systemError);
        markBroken(ssl);
        ERR_clear_error();
        return -1;
    default:
        QueloLog(LOG_TYPE::DEBUG, reading ? "Strange return from SSL_read: %d" : "Strange return from SSL_write: %d",
                 error);
        return result == 0 ? -1 : 0;
    }
}

} // namespace

SSL* QueloSSL::initSSLSocket(int socket)
{
    if (context == nullptr || socket < 0)
        return nullptr;
    BIO* channel = BIO_new_socket(socket, BIO_NOCLOSE);
    SSL* ssl = SSL_new(context);
    if (channel == nullptr || ssl == nullptr) {
        BIO_free(channel);
        SSL_free(ssl);
        ERR_clear_error();
        return nullptr;
    }
    SSL_set_bio(ssl, channel, channel);
    QueloLog(LOG_TYPE::DEBUG, "SSL Public key: %s", publicKeyHex(nullptr).c_str());
    return ssl;
}

int QueloSSL::acceptSSL(SSL* ssl)
{
    if (ssl == nullptr)
        return -1;
    ERR_clear_error();
    int result = SSL_accept(ssl);
    if (result == 1) {
        logAccepted(*this, ssl);
        return 0;
    }
    int error = SSL_get_error(ssl, result);
    if (result < 0 && (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE))
        return 1;
    markBroken(ssl);
    if (result == 0)
        return -1;
    if (error == SSL_ERROR_SSL)
        QueloLog(LOG_TYPE::DEBUG, "SSL Protocol Error");
    else
        QueloLog(LOG_TYPE::DEBUG, "Failed SSL accept with negative status %d: %d\n", result, error);
    ERR_clear_error();
    return -1;
}

int QueloSSL::recv(SSL* ssl, void* buffer, int32_t length)
{
    if (ssl == nullptr || buffer == nullptr)
        return -1;
    if (length <= 0)
        return 0;
    ERR_clear_error();
    errno = 0;
    int result = SSL_read(ssl, buffer, length);
    return transferResult(ssl, result, true);
}

int QueloSSL::send(SSL* ssl, const void* buffer, int32_t length)
{
    if (ssl == nullptr || buffer == nullptr)
        return -1;
    if (length <= 0)
        return 0;
    ERR_clear_error();
    errno = 0;
    int result = SSL_write(ssl, buffer, length);
    return transferResult(ssl, result, false);
}

void QueloSSL::shutdownSSLSocket(SSL* ssl)
{
    if (ssl == nullptr)
        return;
    // Only a finished handshake can carry close_notify; a broken connection
    // is in quiet mode and sends nothing.
    if (SSL_is_init_finished(ssl)) {
        ERR_clear_error();
        SSL_shutdown(ssl);
    }
    SSL_free(ssl);
    ERR_clear_error();
}
