#pragma once

#include "QueloMessages.pb.h"
#include "QueloPBStream.h"

#include <openssl/ssl.h>

#include <chrono>
#include <cstdint>
#include <string>

class QueloDeviceServer;

// Starts the server and waits up to 30 s for its device listener; null when
// it does not listen by then.
QueloDeviceServer* startedDeviceListener();

// A TCP connection to the listener on loopback from the source address (any,
// when empty); -1 when it fails.
int connectFromSource(const std::string& source, uint16_t port);
// One frame written whole over TLS.
bool writeFrame(SSL* ssl, QueloMessages::MessageType type, const google::protobuf::Message& message);

// A remembered tablet in C++ for the benchmarks: TLS to the listener, the
// hello and the full proof, then frames written and read.
class BenchmarkTablet {
public:
    BenchmarkTablet() = default;
    ~BenchmarkTablet();
    BenchmarkTablet(const BenchmarkTablet&) = delete;
    BenchmarkTablet& operator=(const BenchmarkTablet&) = delete;

    bool connectTo(uint16_t port);
    // From a loopback source address, waiting the round trip before the
    // connect, the TLS handshake and each frame sent, so every exchange
    // takes as long as it would for a tablet on Wi-Fi.
    bool connectFrom(uint16_t port, const std::string& source, std::chrono::milliseconds roundTrip);
    // Hello, server hello, full proof; true once the server said yes.
    bool authenticate(const std::string& uuid, const std::string& miniKey, const std::string& fullKey);

    bool send(QueloMessages::MessageType type, const google::protobuf::Message& message);
    // Waits for the next frame of that kind and parses it into the message.
    bool receive(int type, google::protobuf::Message& message, int timeoutMilliseconds = 10000);

private:
    // Reads what has come, waiting at most the socket's 100 ms receive time-out.
    bool fill();

    std::chrono::milliseconds roundTrip_ { 0 };
    int socket_ = -1;
    SSL_CTX* context_ = nullptr;
    SSL* ssl_ = nullptr;
    QueloPBStream stream_;
};
