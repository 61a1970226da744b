// A remembered tablet beside strangers that connect again the moment the
// server closes them, on an optimised build: how often it authenticates in
// 20 tries and how long each try takes, with the server's CPU time and memory
// while it holds. The strangers run in a child process of their own, forked
// before the server starts, so the CPU time measured is the server's.
#include "DeviceLinkBenchmarkTablet.h"
#include "QueloDevicePairingStore.h"
#include "QueloDeviceServer.h"
#include "QueloServer.h"
#include "TestSupport.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

const char kUUID[] = "7A1C3E55-2B4D-4C6E-8F10-A2B3C4D5E6F7";
const char kMiniKey[] = "strngr";
const char kFullKey[] = "89abcdef0123456789abcdef0123456789abcdef";
const int kTries = 20;

struct Scenario {
    const char* what;
    bool tls;          // the strangers complete the TLS handshake, else bare TCP
    unsigned first;    // their addresses: 127.0.0.first onwards
    unsigned addresses;
    unsigned each;     // strangers per address
};

std::atomic<bool> stopStrangers { false };

void onTerm(int)
{
    stopStrangers = true;
}

// Until the server closes the socket or the strangers are told to stop.
void waitClosed(int socket)
{
    char buffer[4096];
    while (!stopStrangers) {
        pollfd wait { socket, POLLIN, 0 };
        if (poll(&wait, 1, 100) <= 0)
            continue;
        if (recv(socket, buffer, sizeof buffer, 0) <= 0)
            return;
    }
}

int connectFrom(const std::string& source, uint16_t port)
{
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in local {};
    local.sin_family = AF_INET;
    inet_pton(AF_INET, source.c_str(), &local.sin_addr);
    sockaddr_in server {};
    server.sin_family = AF_INET;
    server.sin_port = htons(port);
    server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
        connect(fd, reinterpret_cast<sockaddr*>(&server), sizeof server) != 0) {
        if (fd >= 0)
            close(fd);
        return -1;
    }
    return fd;
}

void stranger(const std::string& source, uint16_t port, bool tls, std::atomic<long>& made)
{
    SSL_CTX* context = SSL_CTX_new(TLS_client_method());
    SSL_CTX_set_verify(context, SSL_VERIFY_NONE, nullptr);
    while (!stopStrangers) {
        int fd = connectFrom(source, port);
        if (fd < 0)
            continue;
        ++made;
        SSL* ssl = nullptr;
        if (tls) {
            ssl = SSL_new(context);
            SSL_set_fd(ssl, fd);
            if (SSL_connect(ssl) != 1) {
                SSL_free(ssl);
                ssl = nullptr;
                close(fd);
                continue;
            }
        }
        waitClosed(fd);
        if (ssl != nullptr)
            SSL_free(ssl);
        close(fd);
    }
    SSL_CTX_free(context);
}

// The child: reads the port and the scenario, presses until SIGTERM, then
// writes how many connections it made.
[[noreturn]] void strangersChild(int commands, int answers)
{
    signal(SIGTERM, onTerm);
    signal(SIGPIPE, SIG_IGN);
    for (;;) {
        Scenario scenario {};
        uint16_t port = 0;
        if (read(commands, &port, sizeof port) != sizeof port || read(commands, &scenario, sizeof scenario) !=
                                                                     sizeof scenario)
            _exit(0);
        stopStrangers = false;
        std::atomic<long> made { 0 };
        std::vector<std::thread> threads;
        for (unsigned a = 0; a < scenario.addresses; ++a)
            for (unsigned e = 0; e < scenario.each; ++e)
                threads.emplace_back(stranger, "127.0.0." + std::to_string(scenario.first + a), port, scenario.tls,
                                     std::ref(made));
        for (auto& thread : threads)
            thread.join();
        long total = made;
        if (write(answers, &total, sizeof total) != sizeof total)
            _exit(1);
    }
}

double cpuSeconds()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& time) { return time.tv_sec + time.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// "VmRSS" or "VmHWM" of this process, in MB.
double memoryMB(const std::string& field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.compare(0, field.size() + 1, field + ":") == 0)
            return std::stod(line.substr(field.size() + 1)) / 1024.0;
    return 0;
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void run(const Scenario& scenario, uint16_t port, int commands, int answers, pid_t child)
{
    if (write(commands, &port, sizeof port) != sizeof port || write(commands, &scenario, sizeof scenario) !=
                                                                   sizeof scenario)
        return;
    std::this_thread::sleep_for(std::chrono::seconds(1));
    double cpuBefore = cpuSeconds();
    Clock::time_point started = Clock::now();
    int authenticated = 0;
    std::vector<double> latencies;
    for (int i = 0; i < kTries; ++i) {
        Clock::time_point tryStart = Clock::now();
        bool ok = false;
        {
            BenchmarkTablet tablet;
            ok = tablet.connectTo(port) && tablet.authenticate(kUUID, kMiniKey, kFullKey);
        }
        double seconds = std::chrono::duration<double>(Clock::now() - tryStart).count();
        authenticated += ok ? 1 : 0;
        if (ok)
            latencies.push_back(seconds);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    double wall = std::chrono::duration<double>(Clock::now() - started).count();
    double cpu = cpuSeconds() - cpuBefore;
    double rss = memoryMB("VmRSS");
    kill(child, SIGTERM);
    long made = 0;
    if (read(answers, &made, sizeof made) != sizeof made)
        made = -1;
    double slowest = latencies.empty() ? 0 : *std::max_element(latencies.begin(), latencies.end());
    printf("%s (%s): %d/%d authenticated; per try max %.3f s, median %.3f s; strangers made %ld connections "
           "(%.0f/s); server CPU %.0f%% of one core; RSS %.1f MB\n",
           scenario.what, scenario.tls ? "TLS, then idle" : "bare TCP, idle", authenticated, kTries, slowest,
           median(latencies), made, made / (wall + 1.0), 100.0 * cpu / wall, rss);
    fflush(stdout);
    // What they left ends and is reaped before the next.
    std::this_thread::sleep_for(std::chrono::seconds(1));
}

} // namespace

int main()
{
    int commands[2];
    int answers[2];
    if (pipe(commands) != 0 || pipe(answers) != 0)
        return 1;
    // Forked before the server makes any thread.
    pid_t child = fork();
    if (child == 0) {
        close(commands[1]);
        close(answers[0]);
        strangersChild(commands[0], answers[1]);
    }
    close(commands[0]);
    close(answers[1]);

    static QueloTest::TempHome home;
    QueloDevicePairingStore::save("Benchmark", kUUID, kMiniKey, kFullKey);
    QueloDeviceServer* listener = startedDeviceListener();
    if (listener == nullptr) {
        fprintf(stderr, "the device listener did not start\n");
        kill(child, SIGKILL);
        return 1;
    }
    const Scenario scenarios[] = {
        { "12 strangers on 12 addresses", false, 20, 12, 1 },
        { "8 strangers on 2 addresses", false, 40, 2, 4 },
        { "12 strangers on 12 addresses", true, 50, 12, 1 },
        { "8 strangers on 2 addresses", true, 70, 2, 4 },
    };
    for (const Scenario& scenario : scenarios)
        run(scenario, listener->port(), commands[1], answers[0], child);
    printf("peak RSS %.1f MB\n", memoryMB("VmHWM"));
    close(commands[1]);
    waitpid(child, nullptr, 0);
    QueloServer::sharedServer().shutdown();
    return 0;
}
