#include "DeviceLinkBenchmarkAnchors.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace BenchmarkAnchors {
namespace {

using Clock = std::chrono::steady_clock;

// One key and certificate for every anchor server of the run.
SSL_CTX* makeServerContext()
{
    EVP_PKEY* key = EVP_RSA_gen(2048);
    X509* certificate = X509_new();
    ASN1_INTEGER_set(X509_get_serialNumber(certificate), 1);
    X509_gmtime_adj(X509_getm_notBefore(certificate), 0);
    X509_gmtime_adj(X509_getm_notAfter(certificate), 3600);
    X509_set_pubkey(certificate, key);
    X509_NAME_add_entry_by_txt(X509_get_subject_name(certificate), "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("anchor"), -1, -1, 0);
    X509_set_issuer_name(certificate, X509_get_subject_name(certificate));
    X509_sign(certificate, key, EVP_sha256());
    SSL_CTX* context = SSL_CTX_new(TLS_server_method());
    SSL_CTX_use_certificate(context, certificate);
    SSL_CTX_use_PrivateKey(context, key);
    X509_free(certificate);
    EVP_PKEY_free(key);
    return context;
}

SSL_CTX* serverContext()
{
    static SSL_CTX* context = makeServerContext();
    SSL_CTX_up_ref(context);
    return context;
}

// A listening loopback socket on a port the system picks.
int listenOnLoopback(uint16_t& port)
{
    int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener, 128) != 0 || getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return -1;
    port = ntohs(address.sin_port);
    return listener;
}

int connectTo(uint16_t port)
{
    int client = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (client >= 0 && connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(client);
        return -1;
    }
    int noDelay = 1;
    setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof noDelay);
    return client;
}

// One client connection: the handshake, then what `use` does with it.
bool clientSession(uint16_t port, const std::function<bool(SSL*)>& use)
{
    int socket = connectTo(port);
    if (socket < 0)
        return false;
    SSL_CTX* context = SSL_CTX_new(TLS_client_method());
    SSL* ssl = SSL_new(context);
    SSL_set_fd(ssl, socket);
    bool ok = SSL_connect(ssl) == 1 && use(ssl);
    SSL_free(ssl);
    SSL_CTX_free(context);
    close(socket);
    return ok;
}

// Serves connections until `serving` is cleared: handshake, then `serve`.
class PlainServer {
public:
    explicit PlainServer(std::function<void(SSL*)> serve) : context(serverContext()), listener(listenOnLoopback(port))
    {
        thread = std::thread([this, serve] { run(serve); });
    }
    ~PlainServer()
    {
        serving = false;
        shutdown(listener, SHUT_RDWR);
        thread.join();
        close(listener);
        SSL_CTX_free(context);
    }
    uint16_t port = 0;

private:
    void run(const std::function<void(SSL*)>& serve)
    {
        while (serving) {
            int socket = accept(listener, nullptr, nullptr);
            if (socket < 0)
                continue;
            SSL* ssl = SSL_new(context);
            SSL_set_fd(ssl, socket);
            if (SSL_accept(ssl) == 1)
                serve(ssl);
            SSL_free(ssl);
            close(socket);
        }
    }

    SSL_CTX* context;
    int listener;
    std::atomic<bool> serving{true};
    std::thread thread;
};

long switchesOf(const std::string& statusPath)
{
    std::ifstream status(statusPath);
    std::string line;
    long total = 0;
    while (std::getline(status, line)) {
        if (line.rfind("voluntary_ctxt_switches:", 0) == 0 || line.rfind("nonvoluntary_ctxt_switches:", 0) == 0)
            total += std::stol(line.substr(line.find(':') + 1));
    }
    return total;
}

long otherThreadsSwitches()
{
    std::string self = std::to_string(static_cast<long>(syscall(SYS_gettid)));
    long total = 0;
    DIR* tasks = opendir("/proc/self/task");
    if (tasks == nullptr)
        return 0;
    while (dirent* entry = readdir(tasks)) {
        std::string name = entry->d_name;
        if (name == "." || name == ".." || name == self)
            continue;
        total += switchesOf("/proc/self/task/" + name + "/status");
    }
    closedir(tasks);
    return total;
}

} // namespace

double plainTlsTransfer(size_t bytes)
{
    std::vector<char> block(64 * 1024, 'q');
    PlainServer server([&](SSL* ssl) {
        for (size_t sent = 0; sent < bytes;) {
            int count = static_cast<int>(std::min(block.size(), bytes - sent));
            int written = SSL_write(ssl, block.data(), count);
            if (written <= 0)
                return;
            sent += static_cast<size_t>(written);
        }
        SSL_shutdown(ssl);
    });
    double seconds = 0;
    bool ok = clientSession(server.port, [&](SSL* ssl) {
        Clock::time_point started = Clock::now();
        std::vector<char> buffer(64 * 1024);
        size_t received = 0;
        while (received < bytes) {
            int count = SSL_read(ssl, buffer.data(), static_cast<int>(buffer.size()));
            if (count <= 0)
                return false;
            received += static_cast<size_t>(count);
        }
        seconds = std::chrono::duration<double>(Clock::now() - started).count();
        return true;
    });
    return ok && seconds > 0 ? static_cast<double>(bytes) / (1024.0 * 1024.0) / seconds : 0;
}

double handshakesAgainst(uint16_t port, unsigned clients, double seconds)
{
    std::atomic<long> done{0};
    Clock::time_point end = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                               std::chrono::duration<double>(seconds));
    std::vector<std::thread> threads;
    for (unsigned i = 0; i < clients; ++i) {
        threads.emplace_back([&] {
            while (Clock::now() < end) {
                if (clientSession(port, [](SSL*) { return true; }))
                    ++done;
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    return static_cast<double>(done.load()) / seconds;
}

double plainHandshakes(unsigned clients, double seconds)
{
    PlainServer server([](SSL* ssl) { SSL_shutdown(ssl); });
    return handshakesAgainst(server.port, clients, seconds);
}

double wakeUpsPerSecond(double seconds)
{
    long before = otherThreadsSwitches();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    long after = otherThreadsSwitches();
    return static_cast<double>(after - before) / seconds;
}

} // namespace BenchmarkAnchors
