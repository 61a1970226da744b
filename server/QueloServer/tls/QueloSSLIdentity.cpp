// The server's self-signed identity: loaded from the settings file (the
// certificate) and the credential store (the private key), or made once and
// stored there. A key found in the settings file by an older installation
// is moved into the credential store.
#include "QueloSSL.h"

#include "Linux/QueloSettingsRegistryImplPlist.h"
#include "Linux/QueloSettingsRegistryImplPlistStore.h"
#include "QueloCredentialStore.h"
#include "QueloLogThread.h"

#include <openssl/bn.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <ctime>
#include <memory>
#include <string>

namespace {

const char kRootName[] = "Quelo";
const char kSubkeyName[] = "Server";
const char kCertificateValue[] = "ServerCertificate";
const char kLegacyKeyValue[] = "ServerKey";
const char kCredentialName[] = "ServerKey";
const unsigned long kMaxStoredBytes = 4096;

const int kKeyBits = 2048;
const unsigned long kPublicExponent = 65537;
const long kValidBeforeSeconds = 1209600;  // 14 days
const long kValidAfterSeconds = 157680000; // 1,825 days

struct PkeyFree {
    void operator()(EVP_PKEY* pkey) const { EVP_PKEY_free(pkey); }
};
struct X509Free {
    void operator()(X509* x509) const { X509_free(x509); }
};
struct PkeyCtxFree {
    void operator()(EVP_PKEY_CTX* ctx) const { EVP_PKEY_CTX_free(ctx); }
};
struct BnFree {
    void operator()(BIGNUM* bn) const { BN_free(bn); }
};
using PkeyPtr = std::unique_ptr<EVP_PKEY, PkeyFree>;
using X509Ptr = std::unique_ptr<X509, X509Free>;
using SettingsPtr = std::unique_ptr<QueloSettingsRegistry>;

// Wipes a secret's bytes before its memory goes back to the allocator.
class SecretBytes {
public:
    ~SecretBytes() { OPENSSL_cleanse(bytes.data(), bytes.size()); }
    std::string bytes;
};

SettingsPtr openServerSettings()
{
    QueloSettingsRegistryImplPlist root(kRootName, true);
    return SettingsPtr(root.createSubkey(kSubkeyName));
}

bool readBytes(QueloSettingsRegistry& settings, const char* name, std::string& bytes)
{
    std::string buffer(kMaxStoredBytes, '\0');
    unsigned long length = kMaxStoredBytes;
    if (!settings.getValue(name, buffer.data(), length) || length == 0)
        return false;
    buffer.resize(length);
    bytes.swap(buffer);
    OPENSSL_cleanse(buffer.data(), buffer.size());
    return true;
}

X509Ptr decodeCertificate(const std::string& der)
{
    const unsigned char* cursor = reinterpret_cast<const unsigned char*>(der.data());
    return X509Ptr(d2i_X509(nullptr, &cursor, static_cast<long>(der.size())));
}

// Only an RSA key can carry this identity; any other kind counts as none.
PkeyPtr decodeRsaKey(const std::string& der)
{
    if (der.empty() || der.size() > kMaxStoredBytes)
        return nullptr;
    const unsigned char* cursor = reinterpret_cast<const unsigned char*>(der.data());
    PkeyPtr pkey(d2i_AutoPrivateKey(nullptr, &cursor, static_cast<long>(der.size())));
    if (!pkey || !EVP_PKEY_is_a(pkey.get(), "RSA"))
        return nullptr;
    return pkey;
}

std::string certificateDer(X509* certificate)
{
    unsigned char* out = nullptr;
    int length = i2d_X509(certificate, &out);
    std::string der = length > 0 ? std::string(reinterpret_cast<char*>(out), length) : "";
    OPENSSL_free(out);
    return der;
}

void privateKeyDer(EVP_PKEY* key, SecretBytes& der)
{
    unsigned char* out = nullptr;
    int length = i2d_PrivateKey(key, &out);
    if (length > 0)
        der.bytes.assign(reinterpret_cast<char*>(out), length);
    OPENSSL_clear_free(out, length > 0 ? length : 0);
}

PkeyPtr generateKey()
{
    std::unique_ptr<EVP_PKEY_CTX, PkeyCtxFree> ctx(EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr));
    std::unique_ptr<BIGNUM, BnFree> exponent(BN_new());
    if (!ctx || !exponent || BN_set_word(exponent.get(), kPublicExponent) != 1 ||
        EVP_PKEY_keygen_init(ctx.get()) != 1 || EVP_PKEY_CTX_set_rsa_keygen_bits(ctx.get(), kKeyBits) != 1 ||
        EVP_PKEY_CTX_set1_rsa_keygen_pubexp(ctx.get(), exponent.get()) != 1)
        return nullptr;
    EVP_PKEY* pkey = nullptr;
    if (EVP_PKEY_generate(ctx.get(), &pkey) != 1)
        return nullptr;
    return PkeyPtr(pkey);
}

bool addNameEntries(X509_NAME* name)
{
    const char* const entries[][2] = {
        {"C", "CC"}, {"O", "Self-Signed"}, {"OU", "None"}, {"CN", "Quelo Server Dynamic"}};
    for (const auto& entry : entries) {
        const unsigned char* text = reinterpret_cast<const unsigned char*>(entry[1]);
        if (X509_NAME_add_entry_by_txt(name, entry[0], MBSTRING_ASC, text, -1, -1, 0) != 1)
            return false;
    }
    return true;
}

bool setValidity(X509* certificate)
{
    time_t now = time(nullptr);
    return X509_time_adj_ex(X509_getm_notBefore(certificate), 0, -kValidBeforeSeconds, &now) != nullptr &&
           X509_time_adj_ex(X509_getm_notAfter(certificate), 0, kValidAfterSeconds, &now) != nullptr;
}

X509Ptr buildCertificate(EVP_PKEY* key)
{
    X509Ptr certificate(X509_new());
    if (!certificate)
        return nullptr;
    X509* x = certificate.get();
    X509_NAME* name = X509_get_subject_name(x);
    if (X509_set_version(x, X509_VERSION_3) != 1 || ASN1_INTEGER_set(X509_get_serialNumber(x), 1) != 1 ||
        !addNameEntries(name) || X509_set_issuer_name(x, name) != 1 || !setValidity(x) ||
        X509_set_pubkey(x, key) != 1 || X509_sign(x, key, EVP_sha1()) <= 0)
        return nullptr;
    return certificate;
}

// Deletes a key that an older installation kept in the settings file and
// writes the file at once, so the secret does not wait for process exit.
void removeLegacyKey(QueloSettingsRegistry& settings)
{
    if (settings.deleteValue(kLegacyKeyValue))
        QueloSettingsRegistryImplPlistStore::sharedStore().commit(kRootName);
}

bool storeKey(QueloSettingsRegistry& settings, const std::string& der)
{
    if (!QueloCredentialStore::shared().put(kCredentialName, der)) {
        QueloLog(LOG_TYPE::ERROR, "Could not store the server key in the credential store");
        return false;
    }
    removeLegacyKey(settings);
    return true;
}

} // namespace

X509* QueloSSL::_loadServerCertificate()
{
    SettingsPtr settings = openServerSettings();
    std::string certificateBytes;
    if (!settings || !readBytes(*settings, kCertificateValue, certificateBytes))
        return nullptr;
    X509Ptr loaded = decodeCertificate(certificateBytes);
    SecretBytes keyBytes;
    bool fromStore = QueloCredentialStore::shared().get(kCredentialName, keyBytes.bytes) && !keyBytes.bytes.empty();
    if (!fromStore)
        readBytes(*settings, kLegacyKeyValue, keyBytes.bytes);
    PkeyPtr loadedKey = decodeRsaKey(keyBytes.bytes);
    bool complete = loaded && loadedKey && X509_set_pubkey(loaded.get(), loadedKey.get()) == 1;
    ERR_clear_error();
    if (!complete)
        return nullptr;
    if (!fromStore)
        storeKey(*settings, keyBytes.bytes);
    X509_free(certificate);
    EVP_PKEY_free(key);
    certificate = loaded.release();
    key = loadedKey.release();
    return certificate;
}

bool QueloSSL::_createServerIdentity()
{
    PkeyPtr newKey = generateKey();
    X509Ptr newCertificate = newKey ? buildCertificate(newKey.get()) : nullptr;
    if (!newCertificate) {
        QueloLog(LOG_TYPE::ERROR, "Could not create the server identity");
        return false;
    }
    X509_free(certificate);
    EVP_PKEY_free(key);
    certificate = newCertificate.release();
    key = newKey.release();
    _saveServerCertificate();
    return true;
}

void QueloSSL::_saveServerCertificate()
{
    SettingsPtr settings = openServerSettings();
    if (!settings) {
        QueloLog(LOG_TYPE::ERROR, "Could not open the server settings");
        return;
    }
    std::string der = certificateDer(certificate);
    if (!der.empty())
        settings->setValue(kCertificateValue, der.data(), der.size());
    SecretBytes keyDer;
    privateKeyDer(key, keyDer);
    if (!keyDer.bytes.empty())
        storeKey(*settings, keyDer.bytes);
}
