#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

// What the same machine does without Quelo Connect, measured in the same run
// as the server's figures: a plain TLS server on loopback (a fresh
// self-signed RSA 2048 identity, blocking sockets, one thread), and a client
// that handshakes in a loop.
namespace BenchmarkAnchors {

// MB/s for that many bytes written whole by the plain server and read by a
// plain client, timed from the end of the handshake.
double plainTlsTransfer(size_t bytes);

// Handshakes per second against the plain server.
double plainHandshakes(unsigned clients, double seconds);
// Handshakes per second against a port: each client thread connects, ends
// its handshake and closes, again and again.
double handshakesAgainst(uint16_t port, unsigned clients, double seconds);

// Voluntary and involuntary context switches of this process's threads but
// the calling one, per second, over that time.
double wakeUpsPerSecond(double seconds);

} // namespace BenchmarkAnchors
