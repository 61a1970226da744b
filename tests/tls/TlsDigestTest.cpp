// The pairing digests against an independent Python implementation (hashlib),
// over texts that probe the dropped last byte, the base-26 digits and the
// seed and buffer of the strong hash.
#include "QueloSSL.h"
#include "QueloSSLStrongHash.h"
#include "TlsTestSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

using namespace QueloStrongHash;

struct DigestCase {
    std::string text;
    uint32_t workFactor;
};

std::vector<DigestCase> digestCases()
{
    return {
        {"", 1},
        {"a", 1},
        {"ab", 1},
        {"abc", 1},
        {"abc", 0},
        {std::string("\xC3\xA9", 2), 2},               // a multi-byte character loses its last byte
        {std::string("n\0nce\0", 6), 3},               // bytes, not C strings
        {"8F1C0D42-5B4B-4C36-9E50-0A7C1E5D2B11", 1},   // a device UUID
        {std::string(1000, 'x') + "y", 2},
        {std::string(kBufferBytesPerUnit + 10, 's'), 1}, // a seed longer than the buffer
        {"6F0A1E2D-3C4B-5A69-8778-96A5B4C3D2E1qarnss0123456789abcdef0123456789abcdef01234567",
         kPairingWorkFactor},
    };
}

} // namespace

TEST(TlsDigests, MatchAnIndependentImplementation)
{
    TlsTest::TempFolder folder;
    std::ofstream cases(folder.file("cases"));
    for (const DigestCase& c : digestCases())
        cases << c.workFactor << " " << TlsTest::hexOf(c.text) << "\n";
    cases.close();

    TlsTest::Results expected;
    ASSERT_TRUE(TlsTest::runTool({"digests", folder.file("cases"), std::to_string(kBufferBytesPerUnit),
                                  std::to_string(kRoundsPerUnit), std::to_string(kFullHashInterval),
                                  std::to_string(kBlockBytes)},
                                 expected));
    auto sha1 = expected.equal_range("sha1").first;
    auto base26 = expected.equal_range("base26").first;
    auto strong = expected.equal_range("strong").first;
    for (const DigestCase& c : digestCases()) {
        SCOPED_TRACE("text of " + std::to_string(c.text.size()) + " bytes, W " + std::to_string(c.workFactor));
        ASSERT_NE(strong, expected.end());
        EXPECT_EQ(QueloSSL::sha1(c.text), sha1->second);
        std::string letters = QueloSSL::sha1_base26(c.text);
        EXPECT_EQ(letters.empty() ? "-" : letters, base26->second);
        EXPECT_LE(letters.size(), 35u);
        std::string hash = QueloSSL::queloStrongHash(c.text, c.workFactor);
        EXPECT_EQ(hash.empty() ? "-" : hash, strong->second);
        ++sha1, ++base26, ++strong;
    }
}

TEST(TlsDigests, KnownValues)
{
    EXPECT_EQ(QueloSSL::sha1("abc"), "da23614e02469a0d7c7bd1bdab5c9c474b1904dc");
    EXPECT_EQ(QueloSSL::sha1_base26("abc").substr(0, 6), "qarnss");
    EXPECT_EQ(QueloSSL::sha1(""), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
    EXPECT_EQ(QueloSSL::sha1("a"), QueloSSL::sha1(""));
}

TEST(TlsDigests, StrongHashRefusesABufferPast32Bits)
{
    // The smallest work factor whose buffer no longer fits in 32 bits: the
    // rounds would write past a wrapped-around allocation.
    uint32_t tooLarge = uint32_t(UINT32_MAX / kBufferBytesPerUnit) + 1;
    EXPECT_EQ(QueloSSL::queloStrongHash("abc", tooLarge), "");
    EXPECT_EQ(QueloSSL::queloStrongHash("abc", UINT32_MAX), "");
}
