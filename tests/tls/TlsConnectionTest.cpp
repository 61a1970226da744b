// The endpoint's connections over real loopback sockets, with Python's ssl
// module as the tablet: handshake steps, bytes both ways with partial and
// retried writes, the peer's close, protocol errors, and peers that leave.
#include "ChildProcess.h"
#include "QueloCredentialStore.h"
#include "QueloLogThread.h"
#include "QueloSSL.h"
#include "TestSupport.h"
#include "TlsTestSupport.h"

#include <gtest/gtest.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cerrno>
#include <memory>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using TlsTest::Results;

// One home for the whole process: the endpoint is set up once per process.
class TlsHome : public ::testing::Environment {
public:
    void SetUp() override
    {
        TlsTest::useCredentialFile();
        home = std::make_unique<QueloTest::TempHome>();
    }
    void TearDown() override { home.reset(); }
    std::unique_ptr<QueloTest::TempHome> home;
};

TlsHome* const tlsHome = static_cast<TlsHome*>(::testing::AddGlobalTestEnvironment(new TlsHome));

void sleepMs(int milliseconds)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

std::string sha256Hex(const std::vector<unsigned char>& data)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(data.data(), data.size(), digest, &length, EVP_sha256(), nullptr);
    return TlsTest::hexOf(std::string(reinterpret_cast<char*>(digest), length));
}

std::vector<unsigned char> pattern(size_t size)
{
    std::vector<unsigned char> data(size);
    for (size_t i = 0; i < size; ++i)
        data[i] = static_cast<unsigned char>((i * 7919) >> 3);
    return data;
}

class TlsConnection : public ::testing::Test {
protected:
    void SetUp() override
    {
        testing::internal::CaptureStdout();
        logger = new QueloLogThread;
        ASSERT_TRUE(endpoint().ssl_init());
        listener = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        ASSERT_EQ(listen(listener, 4), 0);
        socklen_t length = sizeof address;
        getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
        port = ntohs(address.sin_port);
        fcntl(listener, F_SETFL, fcntl(listener, F_GETFL) | O_NONBLOCK);
    }

    void TearDown() override
    {
        if (ssl != nullptr)
            endpoint().shutdownSSLSocket(ssl);
        if (peer >= 0)
            close(peer);
        close(listener);
        client.stop();
        delete logger;
        log += testing::internal::GetCapturedStdout();
        // Failure messages went to the captured output too.
        if (HasFailure())
            fprintf(stderr, "%s", log.c_str());
    }

    static QueloSSL& endpoint() { return QueloSSL::sharedSSL(); }

    // Everything logged so far (the logger writes each line to stdout at once).
    std::string logSoFar()
    {
        log += testing::internal::GetCapturedStdout();
        testing::internal::CaptureStdout();
        return log;
    }

    void startClient(const std::string& mode, size_t size = 0)
    {
        ASSERT_TRUE(client.start(TlsTest::toolCommand(resultsFolder.file("client"),
                                                      {"client", std::to_string(port), mode, std::to_string(size)})));
    }

    Results clientResults()
    {
        EXPECT_EQ(client.wait(20000), 0);
        return TlsTest::readResults(resultsFolder.file("client"));
    }

    // The next connection, non-blocking, with a small send buffer so that
    // large writes fill it.
    int acceptPeer()
    {
        auto deadline = Clock::now() + std::chrono::seconds(10);
        while (Clock::now() < deadline) {
            int fd = accept(listener, nullptr, nullptr);
            if (fd >= 0) {
                int small = 8192;
                setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
                fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
                return fd;
            }
            sleepMs(5);
        }
        return -1;
    }

    // Handshake steps until done or failed; the last result.
    int handshake()
    {
        peer = acceptPeer();
        EXPECT_GE(peer, 0);
        ssl = endpoint().initSSLSocket(peer);
        EXPECT_NE(ssl, nullptr);
        auto deadline = Clock::now() + std::chrono::seconds(10);
        int result = 1;
        while (result == 1 && Clock::now() < deadline) {
            result = endpoint().acceptSSL(ssl);
            if (result == 1)
                sleepMs(2);
        }
        return result;
    }

    // Reads until the count has arrived; the bytes, or what came before -1.
    std::string receive(size_t count, int* lastResult)
    {
        std::string bytes;
        char buffer[512];
        auto deadline = Clock::now() + std::chrono::seconds(10);
        *lastResult = 0;
        while (bytes.size() < count && Clock::now() < deadline) {
            *lastResult = endpoint().recv(ssl, buffer, sizeof buffer);
            if (*lastResult < 0)
                break;
            bytes.append(buffer, *lastResult > 0 ? *lastResult : 0);
            if (*lastResult == 0)
                sleepMs(1);
        }
        return bytes;
    }

    // recv until it reports the end of the connection; its result.
    int receiveUntilClosed()
    {
        int result = 0;
        receive(SIZE_MAX, &result);
        return result;
    }

    QueloLogThread* logger = nullptr;
    std::string log;
    int listener = -1;
    int port = 0;
    int peer = -1;
    SSL* ssl = nullptr;
    TlsTest::TempFolder resultsFolder;
    QueloTest::ChildProcess client;
};

// The endpoint's own certificate as the settings file holds it.
std::string storedCertificateHex()
{
    Results values;
    const std::string& home = tlsHome->home->path();
    EXPECT_TRUE(
        TlsTest::runTool({"inspect", TlsTest::settingsPath(home), TlsTest::credentialsPath(home)}, values));
    return TlsTest::first(values, "ServerCertificate");
}

// Hex forms of the stored private key's secret parts.
std::vector<std::string> privateKeyTexts()
{
    std::string der;
    EXPECT_TRUE(QueloCredentialStore::shared().get("ServerKey", der));
    const unsigned char* cursor = reinterpret_cast<const unsigned char*>(der.data());
    EVP_PKEY* key = d2i_AutoPrivateKey(nullptr, &cursor, static_cast<long>(der.size()));
    std::vector<std::string> texts = {TlsTest::hexOf(der)};
    BIGNUM* exponent = nullptr;
    if (key != nullptr && EVP_PKEY_get_bn_param(key, OSSL_PKEY_PARAM_RSA_D, &exponent) == 1) {
        char* hex = BN_bn2hex(exponent);
        texts.push_back(hex);
        OPENSSL_free(hex);
    }
    BN_free(exponent);
    EVP_PKEY_free(key);
    return texts;
}

} // namespace

TEST_F(TlsConnection, ExchangesBytesBothWaysAndClosesCleanly)
{
    const size_t size = 1 << 20;
    startClient("exchange", size);
    ASSERT_EQ(handshake(), 0);

    char buffer[512];
    EXPECT_EQ(endpoint().recv(ssl, buffer, sizeof buffer), 0); // the tablet waits before it writes
    int result = 0;
    EXPECT_EQ(receive(17, &result), "hello from tablet");

    // Written through a cursor; after a write that could not go out, the
    // rest is retried from a new address, as a queue that moves its frames.
    std::vector<unsigned char> payload = pattern(size);
    std::vector<unsigned char> rest = payload;
    size_t cursor = 0;
    bool sawPartial = false, sawBlocked = false;
    auto deadline = Clock::now() + std::chrono::seconds(15);
    while (cursor < rest.size() && Clock::now() < deadline) {
        int sent = endpoint().send(ssl, rest.data() + cursor, static_cast<int32_t>(rest.size() - cursor));
        ASSERT_GE(sent, 0);
        sawPartial |= sent > 0 && size_t(sent) < rest.size() - cursor;
        cursor += sent;
        if (sent == 0) {
            sawBlocked = true;
            std::vector<unsigned char> moved(rest.begin() + cursor, rest.end());
            rest.swap(moved);
            cursor = 0;
            sleepMs(1);
        }
    }
    EXPECT_EQ(cursor, rest.size());
    EXPECT_TRUE(sawPartial);
    EXPECT_TRUE(sawBlocked);

    // The tablet's close_notify takes the reset path; ours goes out before
    // the socket closes.
    EXPECT_EQ(receiveUntilClosed(), -1);
    endpoint().shutdownSSLSocket(ssl);
    ssl = nullptr;
    close(peer);
    peer = -1;

    Results results = clientResults();
    EXPECT_EQ(TlsTest::first(results, "received"), sha256Hex(payload));
    EXPECT_EQ(TlsTest::first(results, "close"), "clean");
    EXPECT_EQ(TlsTest::first(results, "cert"), storedCertificateHex());
    Results info;
    QueloTest::writeFile(resultsFolder.file("peer.der"), TlsTest::bytesOfHex(TlsTest::first(results, "cert")));
    ASSERT_TRUE(TlsTest::runTool({"certinfo", resultsFolder.file("peer.der")}, info));
    EXPECT_EQ(endpoint().publicKeySHA1(), TlsTest::first(info, "fingerprint"));
    EXPECT_EQ(endpoint().publicKeyHex(nullptr), TlsTest::first(info, "modulus"));

    std::string logged = logSoFar();
    for (const char* line : {"SSL connection was accepted\n", "SSL cipher: ", "SSL num bits: ", "SSL connection reset\n"})
        EXPECT_NE(logged.find(line), std::string::npos) << line;
    EXPECT_NE(logged.find("SSL Public key: " + endpoint().publicKeyHex(nullptr)), std::string::npos);
    for (const std::string& secret : privateKeyTexts())
        EXPECT_EQ(logged.find(secret), std::string::npos);
}

TEST_F(TlsConnection, ProtocolErrorEndsTheConnection)
{
    startClient("garbage");
    ASSERT_EQ(handshake(), 0);
    EXPECT_EQ(receiveUntilClosed(), -1);
    EXPECT_NE(logSoFar().find("SSL_ERROR: -1 - "), std::string::npos);
    endpoint().shutdownSSLSocket(ssl);
    ssl = nullptr;
    close(peer);
    peer = -1;
    clientResults();
}

TEST_F(TlsConnection, TabletThatLeavesDoesNotEndTheProcess)
{
    struct sigaction current {};
    sigaction(SIGPIPE, nullptr, &current);
    EXPECT_EQ(current.sa_handler, SIG_IGN);

    // Gone right after the handshake: the first writes meet a closed socket.
    startClient("leave");
    ASSERT_EQ(handshake(), 0);
    clientResults();
    const char frame[] = "server hello";
    int sent = 0;
    for (int i = 0; i < 100 && sent >= 0; ++i) {
        sent = endpoint().send(ssl, frame, sizeof frame);
        sleepMs(1);
    }
    EXPECT_EQ(sent, -1);
    EXPECT_NE(logSoFar().find("Got SSL_ERROR_SYSCALL on write, errno: "), std::string::npos);
    endpoint().shutdownSSLSocket(ssl);
    ssl = nullptr;
    EXPECT_EQ(::send(peer, "x", 1, 0), -1);
    EXPECT_EQ(errno, EPIPE);

    // Gone during the handshake.
    close(peer);
    peer = -1;
    startClient("hello-leave");
    EXPECT_EQ(handshake(), -1);
    clientResults();
}

TEST_F(TlsConnection, HandshakeStepsWithPlainSockets)
{
    struct Case {
        const char* what;
        std::string bytes;
        const char* logLine;
    };
    const Case cases[] = {
        {"silent peer that then closes", "", nullptr},
        {"peer that speaks no TLS", "GET / HTTP/1.0\r\n\r\n", "SSL Protocol Error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int tablet = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(port);
        ASSERT_EQ(connect(tablet, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        peer = acceptPeer();
        ssl = endpoint().initSSLSocket(peer);
        ASSERT_NE(ssl, nullptr);
        EXPECT_EQ(endpoint().acceptSSL(ssl), 1); // nothing has arrived yet
        EXPECT_EQ(endpoint().acceptSSL(ssl), 1);
        if (!c.bytes.empty())
            ASSERT_EQ(write(tablet, c.bytes.data(), c.bytes.size()), ssize_t(c.bytes.size()));
        else
            close(tablet);
        int result = 1;
        for (int i = 0; i < 1000 && result == 1; ++i, sleepMs(2))
            result = endpoint().acceptSSL(ssl);
        EXPECT_EQ(result, -1);
        if (c.logLine != nullptr) {
            EXPECT_NE(logSoFar().find(c.logLine), std::string::npos);
        }
        endpoint().shutdownSSLSocket(ssl);
        ssl = nullptr;
        close(peer);
        peer = -1;
        if (!c.bytes.empty())
            close(tablet);
    }
}

TEST_F(TlsConnection, ShutdownThenSetUpAgainServesTheSameIdentity)
{
    std::string fingerprint = endpoint().publicKeySHA1();
    ASSERT_EQ(fingerprint.size(), 40u);
    endpoint().shutdown();
    EXPECT_EQ(endpoint().publicKeySHA1(), "");
    EXPECT_EQ(endpoint().initSSLSocket(listener), nullptr);

    ASSERT_TRUE(endpoint().ssl_init());
    EXPECT_EQ(endpoint().publicKeySHA1(), fingerprint);
    const size_t size = 1000;
    startClient("exchange", size);
    ASSERT_EQ(handshake(), 0);
    int result = 0;
    EXPECT_EQ(receive(17, &result), "hello from tablet");
    std::vector<unsigned char> payload = pattern(size);
    size_t cursor = 0;
    for (int i = 0; i < 5000 && cursor < size; ++i, sleepMs(1)) {
        int sent = endpoint().send(ssl, payload.data() + cursor, int32_t(size - cursor));
        ASSERT_GE(sent, 0);
        cursor += sent;
    }
    EXPECT_EQ(receiveUntilClosed(), -1);
    endpoint().shutdownSSLSocket(ssl);
    ssl = nullptr;
    close(peer);
    peer = -1;
    EXPECT_EQ(TlsTest::first(clientResults(), "received"), sha256Hex(payload));
}
