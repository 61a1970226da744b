#include "DeviceLinkBenchmarkTablet.h"

#include "QueloDeviceServer.h"
#include "QueloSSL.h"
#include "QueloServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <chrono>
#include <thread>

QueloDeviceServer* startedDeviceListener()
{
    QueloServer::sharedServer().startServer();
    auto* listener = dynamic_cast<QueloDeviceServer*>(QueloServer::sharedServer().deviceServer());
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (listener != nullptr && !listener->listening() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return listener != nullptr && listener->listening() ? listener : nullptr;
}

int connectFromSource(const std::string& source, uint16_t port)
{
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return -1;
    sockaddr_in local {};
    local.sin_family = AF_INET;
    bool bound = source.empty() || (inet_pton(AF_INET, source.c_str(), &local.sin_addr) == 1 &&
                                     bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) == 0);
    sockaddr_in server {};
    server.sin_family = AF_INET;
    server.sin_port = htons(port);
    server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (!bound || connect(fd, reinterpret_cast<sockaddr*>(&server), sizeof server) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

bool writeFrame(SSL* ssl, QueloMessages::MessageType type, const google::protobuf::Message& message)
{
    QueloPBStream::QueloPBStreamMessage frame = QueloPBStream::encodePBMessage(type, &message);
    bool sent = frame.data != nullptr &&
                SSL_write(ssl, frame.data, static_cast<int>(frame.length)) == static_cast<int>(frame.length);
    QueloPBStream::streamPBMessageFree(frame);
    return sent;
}

BenchmarkTablet::~BenchmarkTablet()
{
    if (ssl_ != nullptr)
        SSL_free(ssl_);
    if (context_ != nullptr)
        SSL_CTX_free(context_);
    if (socket_ >= 0)
        close(socket_);
}

bool BenchmarkTablet::connectTo(uint16_t port)
{
    return connectFrom(port, std::string(), std::chrono::milliseconds(0));
}

bool BenchmarkTablet::connectFrom(uint16_t port, const std::string& source, std::chrono::milliseconds roundTrip)
{
    roundTrip_ = roundTrip;
    std::this_thread::sleep_for(roundTrip_);
    socket_ = connectFromSource(source, port);
    if (socket_ < 0)
        return false;
    int noDelay = 1;
    setsockopt(socket_, IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof noDelay);
    context_ = SSL_CTX_new(TLS_client_method());
    if (context_ == nullptr)
        return false;
    // The server's identity is self-signed; the pairing proof binds it.
    SSL_CTX_set_verify(context_, SSL_VERIFY_NONE, nullptr);
    ssl_ = SSL_new(context_);
    if (ssl_ == nullptr || SSL_set_fd(ssl_, socket_) != 1)
        return false;
    std::this_thread::sleep_for(roundTrip_);
    if (SSL_connect(ssl_) != 1)
        return false;
    // Reads block as the plain TLS client's do, without a poll before each
    // record, but never for long.
    timeval wait{0, 100000};
    return setsockopt(socket_, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait) == 0;
}

bool BenchmarkTablet::authenticate(const std::string& uuid, const std::string& miniKey, const std::string& fullKey)
{
    const std::string deviceNonce = "benchmark-nonce";
    QueloMessages::DeviceHelloMessage hello;
    hello.set_timestamp(1);
    hello.set_deviceuuid(uuid);
    hello.set_devicename("Benchmark");
    hello.set_deviceappversion("1.0");
    hello.set_deviceenvironment("Benchmark 1.0");
    hello.set_devicenonce(deviceNonce);
    QueloMessages::ServerHelloMessage serverHello;
    if (!send(QueloMessages::MessageDeviceHelloMessage, hello) ||
        !receive(QueloMessages::MessageServerHelloMessage, serverHello))
        return false;
    // Same process as the server: its key fingerprint is at hand.
    std::string proof = QueloSSL::sha1(deviceNonce + miniKey + fullKey + serverHello.servernonce() +
                                       QueloSSL::sharedSSL().publicKeySHA1());
    QueloMessages::AuthRequestMessage request;
    request.set_timestamp(1);
    request.set_authtype(QueloMessages::AuthRequestMessage::AuthTypeFull);
    request.set_authcodehash(proof);
    QueloMessages::AuthResponseMessage answer;
    return send(QueloMessages::MessageAuthRequestMessage, request) &&
           receive(QueloMessages::MessageAuthResponseMessage, answer) && answer.authenticated();
}

bool BenchmarkTablet::send(QueloMessages::MessageType type, const google::protobuf::Message& message)
{
    std::this_thread::sleep_for(roundTrip_);
    return writeFrame(ssl_, type, message);
}

bool BenchmarkTablet::receive(int type, google::protobuf::Message& message, int timeoutMilliseconds)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMilliseconds);
    while (std::chrono::steady_clock::now() < deadline) {
        while (stream_.hasMessage()) {
            int kind = stream_.messageType();
            stream_.popUnknownMessage();
            if (kind != type)
                continue;
            QueloPBStream::QueloPBStreamMessage raw = stream_.lastRawMessage();
            return message.ParsePartialFromArray(raw.data + QueloPBStream::kHeaderSize,
                                                 static_cast<int>(raw.length - QueloPBStream::kHeaderSize));
        }
        if (!fill())
            return false;
    }
    return false;
}

bool BenchmarkTablet::fill()
{
    char buffer[65536];
    int count = SSL_read(ssl_, buffer, sizeof buffer);
    if (count <= 0)
        return SSL_get_error(ssl_, count) == SSL_ERROR_WANT_READ;
    stream_.processBytes(buffer, static_cast<unsigned long>(count));
    return true;
}
