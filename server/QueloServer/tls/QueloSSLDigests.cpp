// The digests of the pairing exchange. Every one of them leaves out the last
// byte of its text, as the tablet does.
#include "QueloSSL.h"

#include "QueloLogThread.h"
#include "QueloSSLStrongHash.h"
#include "QueloStringUtils.h"

#include <openssl/bn.h>
#include <openssl/evp.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

using Digest = unsigned char[QueloStrongHash::kDigestBytes];

struct MdFree {
    void operator()(EVP_MD* md) const { EVP_MD_free(md); }
};
struct BnFree {
    void operator()(BIGNUM* bn) const { BN_free(bn); }
};

size_t withoutLastByte(const std::string& text)
{
    return text.empty() ? 0 : text.size() - 1;
}

bool sha1Bytes(const EVP_MD* md, const void* data, size_t length, Digest out)
{
    unsigned int outLength = 0;
    return EVP_Digest(data, length, out, &outLength, md, nullptr) == 1 &&
           outLength == QueloStrongHash::kDigestBytes;
}

std::unique_ptr<EVP_MD, MdFree> fetchSha1()
{
    return std::unique_ptr<EVP_MD, MdFree>(EVP_MD_fetch(nullptr, "SHA1", nullptr));
}

std::string hex(const Digest digest)
{
    return QueloStringUtils::bin2hex(digest, QueloStrongHash::kDigestBytes);
}

// Fills the buffer with whole copies of the seed, the unit repeated W times.
void fillWithSeed(unsigned char* buffer, size_t bufferLength, const std::string& text, size_t unitLength,
                  uint32_t workFactor)
{
    if (unitLength > bufferLength / workFactor)
        return;
    size_t seedLength = unitLength * workFactor;
    size_t units = (bufferLength / seedLength) * workFactor;
    for (size_t i = 0; i < units; ++i)
        memcpy(buffer + i * unitLength, text.data(), unitLength);
}

bool runRounds(const EVP_MD* md, unsigned char* buffer, size_t bufferLength, uint32_t workFactor)
{
    using namespace QueloStrongHash;
    uint64_t rounds = uint64_t(workFactor) * kRoundsPerUnit;
    Digest digest;
    for (uint64_t i = 0; i < rounds; ++i) {
        size_t length = (i % kFullHashInterval == 0) ? bufferLength : kBlockBytes;
        if (!sha1Bytes(md, buffer, length, digest))
            return false;
        memcpy(buffer, digest, kDigestBytes);
        memcpy(buffer + i * kBlockBytes, digest, kDigestBytes);
    }
    return true;
}

} // namespace

std::string QueloSSL::sha1(const std::string& text)
{
    Digest digest;
    auto md = fetchSha1();
    if (!md || !sha1Bytes(md.get(), text.data(), withoutLastByte(text), digest))
        return "";
    return hex(digest);
}

std::string QueloSSL::sha1_base26(const std::string& text)
{
    Digest digest;
    auto md = fetchSha1();
    if (!md || !sha1Bytes(md.get(), text.data(), withoutLastByte(text), digest))
        return "";
    std::unique_ptr<BIGNUM, BnFree> value(BN_bin2bn(digest, sizeof digest, nullptr));
    if (!value)
        return "";
    std::string letters;
    while (!BN_is_zero(value.get())) {
        BN_ULONG digit = BN_div_word(value.get(), 26);
        if (digit >= 26)
            return "";
        letters += static_cast<char>('a' + digit);
    }
    return letters;
}

std::string QueloSSL::queloStrongHash(const std::string& text, uint32_t workFactor)
{
    using namespace QueloStrongHash;
    size_t unitLength = withoutLastByte(text);
    if (workFactor == 0 || unitLength == 0)
        return "";
    // A product past 32 bits would leave the rounds writing beyond the buffer.
    if (uint64_t(workFactor) * kBufferBytesPerUnit > UINT32_MAX) {
        QueloLog(LOG_TYPE::ERROR, "Strong hash work factor %u is too large", workFactor);
        return "";
    }
    size_t bufferLength = size_t(workFactor) * kBufferBytesPerUnit;
    std::unique_ptr<unsigned char, decltype(&free)> buffer(
        static_cast<unsigned char*>(calloc(bufferLength, 1)), &free);
    if (!buffer) {
        QueloLog(LOG_TYPE::ERROR, "Strong hash could not allocate %zu bytes", bufferLength);
        return "";
    }
    auto md = fetchSha1();
    if (!md)
        return "";
    fillWithSeed(buffer.get(), bufferLength, text, unitLength, workFactor);
    Digest digest;
    if (!runRounds(md.get(), buffer.get(), bufferLength, workFactor) ||
        !sha1Bytes(md.get(), buffer.get(), bufferLength, digest))
        return "";
    return hex(digest);
}
