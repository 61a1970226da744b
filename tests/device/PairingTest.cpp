// The pairing decisions without sockets or windows, against a fake host, in
// good and in bad orders.
#include "QueloDevicePairing.h"
#include "QueloSSL.h"
#include "QueloSSLStrongHash.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using Result = QueloDevicePairing::Result;
using AuthType = QueloMessages::AuthRequestMessage::AuthType;

const std::string kFingerprint = "0123456789abcdef0123456789abcdef01234567";

struct Sent {
    QueloMessages::MessageType type;
    std::string bytes;
};

class FakeHost : public QueloDevicePairingHost {
public:
    bool loadRememberedKeys(const std::string& uuid, std::string& code, std::string& key) override
    {
        ++loads;
        if (uuid != rememberedUUID)
            return false;
        code = rememberedCode;
        key = rememberedKey;
        return true;
    }
    void rememberDevice(const std::string& name, const std::string& uuid, const std::string& code,
                        const std::string& key) override
    {
        remembered.push_back(name + "|" + uuid + "|" + code + "|" + key);
    }
    void showPermissionPrompt(const std::string& name) override { prompts.push_back(name); }
    void showScreenCode(const std::string&, const std::string& code) override { codes.push_back(code); }
    void hideScreenCode() override { ++codeHides; }
    void fillServerHello(QueloMessages::ServerHelloMessage& hello) override
    {
        hello.set_timestamp(1);
        hello.set_serveruuid("SERVER");
        hello.set_servername("host");
        hello.set_serverversion("1.1.0.0001");
        hello.set_serverenvironment("Linux 6.1.0");
    }
    void sendPairingMessage(QueloMessages::MessageType type, const google::protobuf::Message& message) override
    {
        sent.push_back({ type, message.SerializePartialAsString() });
    }
    uint32_t timestamp() override { return 1; }
    std::string serverKeyFingerprint() override
    {
        ++fingerprintReads;
        return fingerprint;
    }
    std::string newUUID() override { return "UUID-" + std::to_string(++uuids); }

    std::vector<QueloMessages::ServerHelloMessage> hellos() const
    {
        std::vector<QueloMessages::ServerHelloMessage> found;
        for (const Sent& s : sent) {
            if (s.type == QueloMessages::MessageServerHelloMessage) {
                found.emplace_back();
                found.back().ParseFromString(s.bytes);
            }
        }
        return found;
    }
    QueloMessages::AuthResponseMessage lastAnswer() const
    {
        QueloMessages::AuthResponseMessage answer;
        for (const Sent& s : sent) {
            if (s.type == QueloMessages::MessageAuthResponseMessage)
                answer.ParseFromString(s.bytes);
        }
        return answer;
    }
    size_t answers() const
    {
        size_t count = 0;
        for (const Sent& s : sent)
            count += s.type == QueloMessages::MessageAuthResponseMessage ? 1 : 0;
        return count;
    }

    std::string rememberedUUID;
    std::string rememberedCode = "abcdef";
    std::string rememberedKey = "00112233445566778899aabbccddeeff00112233";
    std::string fingerprint = kFingerprint;
    int loads = 0;
    int fingerprintReads = 0;
    int codeHides = 0;
    int uuids = 0;
    std::vector<std::string> remembered;
    std::vector<std::string> prompts;
    std::vector<std::string> codes;
    std::vector<Sent> sent;
};

// The tablet's side, computed from what the server sent.
class Tablet {
public:
    explicit Tablet(std::string uuid = "TABLET-UUID", std::string nonce = "device-nonce")
        : uuid(std::move(uuid))
        , nonce(std::move(nonce))
    {
    }

    QueloMessages::DeviceHelloMessage hello(const std::string& name = "Studio Tablet") const
    {
        QueloMessages::DeviceHelloMessage message;
        message.set_timestamp(1);
        message.set_deviceuuid(uuid);
        message.set_devicename(name);
        message.set_deviceappversion("2.0");
        message.set_deviceenvironment("TabletOS");
        message.set_devicenonce(nonce);
        return message;
    }
    static QueloMessages::AuthRequestMessage request(AuthType type, const std::string& proof)
    {
        QueloMessages::AuthRequestMessage message;
        message.set_timestamp(1);
        message.set_authtype(type);
        message.set_authcodehash(proof);
        return message;
    }
    QueloMessages::AuthRequestMessage codeProof(const std::string& serverNonce, const std::string& code,
                                                const std::string& fingerprint = kFingerprint) const
    {
        return request(QueloMessages::AuthRequestMessage::AuthTypeScreenCode,
                       QueloSSL::queloStrongHash(nonce + code + serverNonce + fingerprint,
                                                 QueloStrongHash::kPairingWorkFactor));
    }
    QueloMessages::AuthRequestMessage fullProof(const std::string& serverNonce, const std::string& code,
                                                const std::string& key) const
    {
        return request(QueloMessages::AuthRequestMessage::AuthTypeFull,
                       QueloSSL::sha1(nonce + code + key + serverNonce + kFingerprint));
    }

    std::string uuid;
    std::string nonce;
};

class PairingTest : public testing::Test {
protected:
    void SetUp() override { pairing.start(); }

    // Hello, Allow (or Allow Always), the server hello; returns its nonce.
    std::string allow(int choice)
    {
        EXPECT_EQ(pairing.onHello(tablet.hello()), Result::Continue);
        EXPECT_EQ(pairing.onChoice(choice), Result::Continue);
        pairing.sendHelloIfDue();
        return host.hellos().empty() ? "" : host.hellos().back().servernonce();
    }

    FakeHost host;
    QueloDevicePairing pairing { host };
    Tablet tablet;
};

TEST_F(PairingTest, AllowedTabletPairsWithTheCodeAndTheFullKey)
{
    struct Case {
        int choice;
        const char* signature;
        size_t remembered;
    };
    for (const Case& c : { Case { 1, "0", 0 }, Case { 2, "2", 1 } }) {
        SCOPED_TRACE(c.choice);
        FakeHost host;
        QueloDevicePairing pairing(host);
        pairing.start();
        ASSERT_EQ(pairing.onHello(tablet.hello()), Result::Continue);
        EXPECT_EQ(host.prompts, std::vector<std::string>({ "Studio Tablet" }));
        pairing.sendHelloIfDue();
        EXPECT_TRUE(host.hellos().empty()) << "no hello while the prompt waits";
        ASSERT_EQ(pairing.onChoice(c.choice), Result::Continue);
        pairing.sendHelloIfDue();
        pairing.sendHelloIfDue();
        ASSERT_EQ(host.hellos().size(), 1u);
        QueloMessages::ServerHelloMessage hello = host.hellos().front();
        EXPECT_EQ(hello.serverauthsignature(), c.signature);
        ASSERT_EQ(host.codes.size(), 1u);
        std::string code = host.codes.front();
        EXPECT_EQ(code.size(), 6u);
        EXPECT_EQ(code.find_first_not_of("abcdefghijklmnopqrstuvwxyz"), std::string::npos);

        EXPECT_EQ(pairing.onAuthRequest(tablet.codeProof(hello.servernonce(), code)), Result::Continue);
        QueloMessages::AuthResponseMessage answer = host.lastAnswer();
        EXPECT_TRUE(answer.authenticated());
        std::string key = answer.salt();
        EXPECT_EQ(key.size(), 40u);
        EXPECT_FALSE(pairing.authenticated());

        EXPECT_EQ(pairing.onAuthRequest(tablet.fullProof(hello.servernonce(), code, key)), Result::Authenticated);
        EXPECT_TRUE(host.lastAnswer().authenticated());
        EXPECT_TRUE(host.lastAnswer().salt().empty());
        EXPECT_TRUE(pairing.authenticated());
        ASSERT_EQ(host.remembered.size(), c.remembered);
        if (c.remembered == 1) {
            EXPECT_EQ(host.remembered.front(), "Studio Tablet|TABLET-UUID|" + code + "|" + key);
        }
    }
}

TEST_F(PairingTest, RememberedTabletProvesOnlyWithTheFullProof)
{
    host.rememberedUUID = tablet.uuid;
    ASSERT_EQ(pairing.onHello(tablet.hello()), Result::Continue);
    EXPECT_TRUE(host.prompts.empty());
    pairing.sendHelloIfDue();
    ASSERT_EQ(host.hellos().size(), 1u);
    std::string nonce = host.hellos().front().servernonce();
    EXPECT_EQ(host.hellos().front().serverauthsignature(), "1");
    EXPECT_TRUE(host.codes.empty());

    // The stored code cannot be proven: that proof is refused without hashing.
    int readsBefore = host.fingerprintReads;
    pairing.onAuthRequest(tablet.codeProof(nonce, host.rememberedCode));
    EXPECT_FALSE(host.lastAnswer().authenticated());
    EXPECT_TRUE(host.lastAnswer().salt().empty());
    EXPECT_EQ(host.fingerprintReads, readsBefore + 0);

    EXPECT_EQ(pairing.onAuthRequest(tablet.fullProof(nonce, host.rememberedCode, host.rememberedKey)),
              Result::Authenticated);
    EXPECT_EQ(host.remembered.size(), 1u) << "the entry is written again";
}

TEST_F(PairingTest, WrongFullProofKeepsTheStoredEntryButPromptsOnTheNextHello)
{
    host.rememberedUUID = tablet.uuid;
    pairing.onHello(tablet.hello());
    pairing.sendHelloIfDue();
    std::string nonce = host.hellos().back().servernonce();
    EXPECT_EQ(pairing.onAuthRequest(tablet.fullProof(nonce, host.rememberedCode, "wrong")), Result::Continue);
    EXPECT_FALSE(host.lastAnswer().authenticated());
    EXPECT_EQ(pairing.allowState(), -1);
    EXPECT_TRUE(host.remembered.empty());
    // The right keys no longer help: they were dropped with the nonce.
    pairing.onAuthRequest(tablet.fullProof(nonce, host.rememberedCode, host.rememberedKey));
    EXPECT_FALSE(pairing.authenticated());

    pairing.onHello(tablet.hello());
    EXPECT_EQ(host.prompts.size(), 1u) << "the next hello asks the user";
    pairing.onChoice(1);
    pairing.sendHelloIfDue();
    ASSERT_EQ(host.hellos().size(), 2u);
    EXPECT_NE(host.hellos().back().servernonce(), nonce);
    EXPECT_EQ(host.hellos().back().serverauthsignature(), "0");
}

TEST_F(PairingTest, BadOrdersGetNegativeAnswersAndNeverAuthenticate)
{
    struct Case {
        const char* name;
        std::function<void(QueloDevicePairing&, FakeHost&, const Tablet&)> run;
    };
    auto code = AuthType(QueloMessages::AuthRequestMessage::AuthTypeScreenCode);
    auto full = AuthType(QueloMessages::AuthRequestMessage::AuthTypeFull);
    const Case cases[] = {
        { "requests before any hello",
            [&](QueloDevicePairing& p, FakeHost&, const Tablet&) {
                p.onAuthRequest(Tablet::request(code, ""));
                p.onAuthRequest(Tablet::request(full, ""));
                p.onAuthRequest(Tablet::request(full, QueloSSL::sha1("x")));
            } },
        { "requests while the prompt waits",
            [&](QueloDevicePairing& p, FakeHost&, const Tablet& t) {
                p.onHello(t.hello());
                p.onAuthRequest(Tablet::request(full, QueloSSL::sha1(t.nonce + kFingerprint)));
                p.onAuthRequest(Tablet::request(code, ""));
            } },
        { "full proof without the code step, empty keys guessed",
            [&](QueloDevicePairing& p, FakeHost& h, const Tablet& t) {
                p.onHello(t.hello());
                p.onChoice(1);
                p.sendHelloIfDue();
                p.onAuthRequest(t.fullProof(h.hellos().back().servernonce(), "", ""));
            } },
        { "proof made for the nonce of an earlier hello",
            [&](QueloDevicePairing& p, FakeHost& h, const Tablet& t) {
                p.onHello(t.hello());
                p.onChoice(1);
                p.sendHelloIfDue();
                std::string oldNonce = h.hellos().back().servernonce();
                std::string oldCode = h.codes.back();
                p.onHello(t.hello());
                p.onAuthRequest(t.codeProof(oldNonce, oldCode));
            } },
        { "choice without a prompt, then a request",
            [&](QueloDevicePairing& p, FakeHost& h, const Tablet& t) {
                p.onChoice(2);
                p.sendHelloIfDue();
                EXPECT_TRUE(h.hellos().empty());
                p.onAuthRequest(t.fullProof("", "", ""));
            } },
        { "proof of another length",
            [&](QueloDevicePairing& p, FakeHost& h, const Tablet& t) {
                p.onHello(t.hello());
                p.onChoice(1);
                p.sendHelloIfDue();
                QueloMessages::AuthRequestMessage r = t.codeProof(h.hellos().back().servernonce(), h.codes.back());
                r.set_authcodehash(r.authcodehash() + "0");
                p.onAuthRequest(r);
                r.set_authcodehash(r.authcodehash().substr(0, 20));
                p.onAuthRequest(r);
            } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeHost host;
        QueloDevicePairing pairing(host);
        pairing.start();
        c.run(pairing, host, tablet);
        EXPECT_FALSE(pairing.authenticated());
        EXPECT_GE(host.answers(), 1u);
        for (const Sent& s : host.sent) {
            if (s.type != QueloMessages::MessageAuthResponseMessage)
                continue;
            QueloMessages::AuthResponseMessage answer;
            answer.ParseFromString(s.bytes);
            EXPECT_FALSE(answer.authenticated());
            EXPECT_TRUE(answer.salt().empty());
        }
        EXPECT_TRUE(host.remembered.empty());
    }
}

TEST_F(PairingTest, DenyClosesWithoutAHello)
{
    pairing.onHello(tablet.hello());
    EXPECT_EQ(pairing.onChoice(0), Result::Close);
    pairing.sendHelloIfDue();
    EXPECT_TRUE(host.hellos().empty());
    EXPECT_TRUE(host.codes.empty());
}

TEST_F(PairingTest, FifthWrongScreenCodeDropsTheKeys)
{
    std::string nonce = allow(1);
    std::string code = host.codes.back();
    std::string wrong = code == "aaaaaa" ? "bbbbbb" : "aaaaaa";
    for (unsigned i = 0; i < QueloDevicePairing::kMaxScreenCodeGuesses; ++i) {
        pairing.onAuthRequest(tablet.codeProof(nonce, wrong));
        EXPECT_FALSE(host.lastAnswer().authenticated());
    }
    pairing.onAuthRequest(tablet.codeProof(nonce, code));
    EXPECT_FALSE(host.lastAnswer().authenticated()) << "the right code comes too late";
    EXPECT_EQ(pairing.allowState(), -1);

    // A new hello, a new prompt and a new code pair the tablet again.
    pairing.onHello(tablet.hello());
    EXPECT_EQ(host.prompts.size(), 2u);
    pairing.onChoice(1);
    pairing.sendHelloIfDue();
    std::string newNonce = host.hellos().back().servernonce();
    pairing.onAuthRequest(tablet.codeProof(newNonce, host.codes.back()));
    EXPECT_TRUE(host.lastAnswer().authenticated());
}

TEST_F(PairingTest, FourWrongScreenCodesStillLeaveTheRightOne)
{
    std::string nonce = allow(1);
    std::string code = host.codes.back();
    std::string wrong = code == "aaaaaa" ? "bbbbbb" : "aaaaaa";
    for (unsigned i = 0; i + 1 < QueloDevicePairing::kMaxScreenCodeGuesses; ++i)
        pairing.onAuthRequest(tablet.codeProof(nonce, wrong));
    pairing.onAuthRequest(tablet.codeProof(nonce, code));
    EXPECT_TRUE(host.lastAnswer().authenticated());
}

TEST_F(PairingTest, HelloFieldsAreBounded)
{
    struct Case {
        const char* name;
        size_t uuid;
        size_t nonce;
        size_t deviceName;
        Result expected;
    };
    const Case cases[] = {
        { "at the bounds", 128, 128, 256, Result::Continue },
        { "long device id", 129, 16, 8, Result::Close },
        { "long nonce", 36, 129, 8, Result::Close },
        { "long name", 36, 16, 257, Result::Close },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeHost host;
        QueloDevicePairing pairing(host);
        pairing.start();
        Tablet t(std::string(c.uuid, 'u'), std::string(c.nonce, 'n'));
        EXPECT_EQ(pairing.onHello(t.hello(std::string(c.deviceName, 'd'))), c.expected);
        EXPECT_EQ(host.prompts.size(), c.expected == Result::Continue ? 1u : 0u);
    }
}

TEST_F(PairingTest, TextLongerThanTheHashBufferNeverMatches)
{
    // Such a text leaves the hash's buffer empty, so every one of them would
    // give the same digest.
    host.fingerprint = std::string(QueloStrongHash::kBufferBytesPerUnit + 2, 'f');
    std::string nonce = allow(1);
    std::string code = host.codes.back();
    pairing.onAuthRequest(tablet.codeProof(nonce, code, host.fingerprint));
    EXPECT_FALSE(host.lastAnswer().authenticated());
}

TEST_F(PairingTest, SecondHelloStartsOver)
{
    std::string nonce = allow(2);
    std::string code = host.codes.back();
    int hidesBefore = host.codeHides;
    pairing.onHello(tablet.hello("Renamed"));
    EXPECT_GT(host.codeHides, hidesBefore) << "the old code window goes";
    EXPECT_EQ(host.prompts.back(), "Renamed");
    EXPECT_EQ(pairing.deviceHello().devicename(), "Renamed");
    pairing.onAuthRequest(tablet.fullProof(nonce, code, QueloSSL::sha1("guess")));
    EXPECT_FALSE(pairing.authenticated());
}

} // namespace
