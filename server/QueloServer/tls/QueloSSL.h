#pragma once

#include <openssl/types.h>

#include <cstdint>
#include <string>

// The server's one TLS endpoint: the context, the self-signed identity that
// is made on the first start and reused afterwards, and thin wrappers around
// the handshake, read and write calls of each tablet's TLS object. It also
// carries the digests of the pairing exchange.
class QueloSSL {
public:
    // The single instance, set up on the first call.
    static QueloSSL& sharedSSL();

    ~QueloSSL();
    QueloSSL(const QueloSSL&) = delete;
    QueloSSL& operator=(const QueloSSL&) = delete;

    // Sets the context and the identity up once per life of the context;
    // true when the context holds the server's certificate and key.
    bool ssl_init();
    // Frees what the endpoint made; a later ssl_init sets up again.
    void shutdown();

    // A TLS object over an accepted socket; the socket stays the caller's.
    SSL* initSSLSocket(int socket);
    // One handshake step: 0 done, 1 call again later, -1 failed.
    int acceptSSL(SSL* ssl);
    // Bytes read or written (> 0), 0 when nothing can move now, -1 when the
    // connection is closed or broken. A write may be partial.
    int recv(SSL* ssl, void* buffer, int32_t length);
    int send(SSL* ssl, const void* buffer, int32_t length);
    // Sends close_notify (once, without waiting) and frees the object; the
    // caller closes the socket afterwards.
    void shutdownSSLSocket(SSL* ssl);

    // The RSA modulus in upper-case hex; the server certificate's for null.
    std::string publicKeyHex(X509* certificate);
    // SHA-1 of the server certificate's modulus bytes, 40 lower-case digits.
    std::string publicKeySHA1();

    // SHA-1 of the text without its last byte, 40 lower-case digits.
    static std::string sha1(const std::string& text);
    // The same digest in base 26 ("a" to "z"), least significant letter first.
    static std::string sha1_base26(const std::string& text);
    // The pairing's memory-filling iterated SHA-1 (QueloSSLStrongHash.h).
    static std::string queloStrongHash(const std::string& text, uint32_t workFactor);

private:
    QueloSSL();

    bool _setUpContext();
    bool _installIdentity();
    X509* _loadServerCertificate();
    bool _createServerIdentity();
    void _saveServerCertificate();

    SSL_CTX* context = nullptr;
    EVP_PKEY* key = nullptr;
    X509* certificate = nullptr;
    bool shutDown = false;

    bool setUpRan = false;
    bool setUpResult = false;
};
