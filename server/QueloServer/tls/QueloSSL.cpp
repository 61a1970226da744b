// The endpoint's life: the single instance, the context set-up and shutdown,
// and the public key texts used in log lines and pairing digests.
#include "QueloSSL.h"

#include "QueloLogThread.h"
#include "QueloStringUtils.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <signal.h>

#include <memory>
#include <vector>

namespace {

struct BnFree {
    void operator()(BIGNUM* bn) const { BN_free(bn); }
};
using BnPtr = std::unique_ptr<BIGNUM, BnFree>;

// A tablet that leaves while we write must cost one connection, not the
// process: writes to a closed socket report EPIPE instead of raising SIGPIPE.
void ignoreBrokenPipes()
{
    struct sigaction action {};
    action.sa_handler = SIG_IGN;
    sigemptyset(&action.sa_mask);
    sigaction(SIGPIPE, &action, nullptr);
}

BnPtr certificateModulus(X509* certificate)
{
    if (certificate == nullptr)
        return nullptr;
    EVP_PKEY* publicKey = X509_get0_pubkey(certificate);
    BIGNUM* modulus = nullptr;
    if (publicKey == nullptr || !EVP_PKEY_is_a(publicKey, "RSA") ||
        EVP_PKEY_get_bn_param(publicKey, OSSL_PKEY_PARAM_RSA_N, &modulus) != 1) {
        ERR_clear_error();
        return nullptr;
    }
    return BnPtr(modulus);
}

void logSetUpFailure()
{
    char text[256] = {0};
    ERR_error_string_n(ERR_peek_last_error(), text, sizeof text);
    QueloLog(LOG_TYPE::DEBUG, "Could not initialize the SSL private key: %s", text);
    ERR_clear_error();
}

} // namespace

QueloSSL& QueloSSL::sharedSSL()
{
    static QueloSSL instance;
    return instance;
}

QueloSSL::QueloSSL()
{
    ssl_init();
}

QueloSSL::~QueloSSL()
{
    if (!shutDown)
        shutdown();
}

bool QueloSSL::ssl_init()
{
    if (setUpRan)
        return setUpResult;
    setUpRan = true;
    shutDown = false;
    ignoreBrokenPipes();
    // OpenSSL 1.1 and later lock internally; no callbacks to install.
    OPENSSL_init_ssl(OPENSSL_INIT_LOAD_SSL_STRINGS | OPENSSL_INIT_LOAD_CRYPTO_STRINGS, nullptr);
    setUpResult = _setUpContext() && _installIdentity();
    return setUpResult;
}

bool QueloSSL::_setUpContext()
{
    context = SSL_CTX_new(TLS_server_method());
    if (context == nullptr) {
        QueloLog(LOG_TYPE::ERROR, "Could not create the SSL context");
        ERR_clear_error();
        return false;
    }
    SSL_CTX_set_session_cache_mode(context, SSL_SESS_CACHE_OFF);
    // The connection's write cursor relies on partial writes, and a frame
    // may be retried from a different address after it moved in the queue.
    SSL_CTX_set_mode(context, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
    return true;
}

bool QueloSSL::_installIdentity()
{
    if (_loadServerCertificate() == nullptr && !_createServerIdentity()) {
        logSetUpFailure();
        return false;
    }
    if (SSL_CTX_use_certificate(context, certificate) != 1 || SSL_CTX_use_PrivateKey(context, key) != 1) {
        logSetUpFailure();
        return false;
    }
    SSL_CTX_set_verify(context, SSL_VERIFY_NONE, nullptr);
    return true;
}

void QueloSSL::shutdown()
{
    // Only what the endpoint made is freed; the library's own state stays, so
    // a later ssl_init (or another user of the library) still works.
    SSL_CTX_free(context);
    context = nullptr;
    EVP_PKEY_free(key);
    key = nullptr;
    X509_free(certificate);
    certificate = nullptr;
    setUpRan = false;
    setUpResult = false;
    shutDown = true;
}

std::string QueloSSL::publicKeyHex(X509* of)
{
    BnPtr modulus = certificateModulus(of != nullptr ? of : certificate);
    if (!modulus)
        return "";
    char* hex = BN_bn2hex(modulus.get());
    std::string text = hex != nullptr ? hex : "";
    OPENSSL_free(hex);
    return text;
}

std::string QueloSSL::publicKeySHA1()
{
    BnPtr modulus = certificateModulus(certificate);
    if (!modulus)
        return "";
    std::vector<unsigned char> bytes(BN_num_bytes(modulus.get()));
    BN_bn2bin(modulus.get(), bytes.data());
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha1(), nullptr) != 1)
        return "";
    return QueloStringUtils::bin2hex(digest, length);
}
