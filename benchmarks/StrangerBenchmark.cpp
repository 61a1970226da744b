// A remembered tablet beside strangers that connect again the moment the
// server closes them, on an optimised build: how often it authenticates in
// 20 tries 2 s apart, each round trip 20 ms longer as on Wi-Fi, and how long
// each try takes, with the server's CPU time and memory while it holds and
// how far the strangers got. Before the tries a connection of the tablet's
// address is closed for room under the strangers' churn. Where strangers
// fill the line, a new tablet tries once a second meanwhile. The strangers run
// in a child process of their own, forked before the server starts, so the
// CPU time measured is the server's.
#include "DeviceLinkBenchmarkTablet.h"
#include "QueloDevicePairingStore.h"
#include "QueloDeviceServer.h"
#include "QueloServer.h"
#include "TestSupport.h"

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
const char kTabletSource[] = "127.0.0.9";
const char kPatientSource[] = "127.0.0.8";
const int kTries = 20;
const auto kTryEvery = std::chrono::seconds(2);
const auto kRoundTrip = std::chrono::milliseconds(20);
const double kTryLimitSeconds = 3.0;

// How far each stranger goes before it waits to be closed.
enum class Stage : int { Tcp, Tls, Hello, WrongCode };

struct Scenario {
    const char* what;
    Stage stage;
    unsigned first;    // their addresses: 127.0.0.first onwards
    unsigned addresses;
    unsigned each;     // strangers per address
};

struct Counts {
    long made = 0;
    long handshakes = 0;
    long hellos = 0;
};

struct SharedCounts {
    std::atomic<long> made { 0 };
    std::atomic<long> handshakes { 0 };
    std::atomic<long> hellos { 0 };
};

const char* stageName(Stage stage)
{
    switch (stage) {
    case Stage::Tcp:
        return "bare TCP, idle";
    case Stage::Tls:
        return "TLS, then idle";
    case Stage::Hello:
        return "hello, then wait";
    case Stage::WrongCode:
        return "hello, then a wrong code";
    }
    return "";
}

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

// The hello of a tablet nobody knows, and for WrongCode a screen code that
// cannot match; false once the server has closed.
bool speak(SSL* ssl, const std::string& source, Stage stage)
{
    QueloMessages::DeviceHelloMessage hello;
    hello.set_timestamp(1);
    hello.set_deviceuuid("STRANGER-" + source);
    hello.set_devicename("Stranger " + source);
    hello.set_deviceappversion("1.0");
    hello.set_deviceenvironment("Stranger 1.0");
    hello.set_devicenonce("stranger-nonce");
    if (!writeFrame(ssl, QueloMessages::MessageDeviceHelloMessage, hello))
        return false;
    if (stage != Stage::WrongCode)
        return true;
    QueloMessages::AuthRequestMessage request;
    request.set_timestamp(1);
    request.set_authtype(QueloMessages::AuthRequestMessage::AuthTypeScreenCode);
    request.set_authcodehash("0000000000000000000000000000000000000000");
    return writeFrame(ssl, QueloMessages::MessageAuthRequestMessage, request);
}

void stranger(const std::string& source, uint16_t port, Stage stage, SharedCounts& counts)
{
    SSL_CTX* context = SSL_CTX_new(TLS_client_method());
    SSL_CTX_set_verify(context, SSL_VERIFY_NONE, nullptr);
    while (!stopStrangers) {
        int fd = connectFromSource(source, port);
        if (fd < 0)
            continue;
        ++counts.made;
        SSL* ssl = nullptr;
        if (stage != Stage::Tcp) {
            ssl = SSL_new(context);
            SSL_set_fd(ssl, fd);
            if (SSL_connect(ssl) != 1) {
                SSL_free(ssl);
                close(fd);
                continue;
            }
            ++counts.handshakes;
            if (stage != Stage::Tls && speak(ssl, source, stage))
                ++counts.hellos;
        }
        waitClosed(fd);
        if (ssl != nullptr)
            SSL_free(ssl);
        close(fd);
    }
    SSL_CTX_free(context);
}

// The child: reads the port and the scenario, presses until SIGTERM, then
// writes what its strangers counted.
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
        SharedCounts counts;
        std::vector<std::thread> threads;
        for (unsigned a = 0; a < scenario.addresses; ++a)
            for (unsigned e = 0; e < scenario.each; ++e)
                threads.emplace_back(stranger, "127.0.0." + std::to_string(scenario.first + a), port, scenario.stage,
                                     std::ref(counts));
        for (auto& thread : threads)
            thread.join();
        Counts total { counts.made, counts.handshakes, counts.hellos };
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

bool closedByServer(int fd)
{
    char byte;
    pollfd wait { fd, POLLIN, 0 };
    return poll(&wait, 1, 0) > 0 && recv(fd, &byte, 1, MSG_DONTWAIT) <= 0;
}

// Idle connections of the tablet's address made just before the strangers
// come, until one is closed for room under their churn; the seconds until
// then, or -1. Where strangers hold several per address, the tablet's
// holds one more than each, so it is the first to go; the rest are closed
// here (a drop of its own, which weighs nothing beside addresses that hold
// more). Where they hold one each, it holds one, closed at random among
// equals, so nothing of its own is charged.
double closeOneForRoom(const Scenario& scenario, uint16_t port, int commands)
{
    std::vector<int> own;
    unsigned count = scenario.each > 1 ? scenario.each + 1 : 1;
    for (unsigned i = 0; i < count; ++i)
        own.push_back(connectFromSource(kTabletSource, port));
    // The listener has taken them before the strangers come.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    if (write(commands, &port, sizeof port) != sizeof port || write(commands, &scenario, sizeof scenario) !=
                                                                   sizeof scenario)
        return -1;
    Clock::time_point started = Clock::now();
    double closedAfter = -1;
    while (closedAfter < 0 && Clock::now() - started < std::chrono::seconds(10)) {
        for (int fd : own)
            if (fd >= 0 && closedByServer(fd))
                closedAfter = std::chrono::duration<double>(Clock::now() - started).count();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    for (int fd : own)
        if (fd >= 0)
            close(fd);
    return closedAfter;
}

// A new tablet that finds the line full and tries again a second after each
// time it is turned away, for as long as the remembered tablet tries.
struct Patient {
    std::atomic<bool> stop { false };
    int tries = 0;
    int hellos = 0;      // through TLS to its hello
    int turnedAway = 0;  // closed after its hello
};

void patientTablet(uint16_t port, Patient& patient)
{
    while (!patient.stop) {
        BenchmarkTablet tablet;
        ++patient.tries;
        if (tablet.connectFrom(port, kPatientSource, kRoundTrip)) {
            QueloMessages::DeviceHelloMessage hello;
            hello.set_deviceuuid("PATIENT-TABLET");
            hello.set_devicename("Patient");
            hello.set_devicenonce("patient-nonce");
            if (tablet.send(QueloMessages::MessageDeviceHelloMessage, hello)) {
                ++patient.hellos;
                QueloMessages::ServerHelloMessage answer;
                Clock::time_point sent = Clock::now();
                if (!tablet.receive(QueloMessages::MessageServerHelloMessage, answer, 5000) &&
                    Clock::now() - sent < std::chrono::milliseconds(4500))
                    ++patient.turnedAway;
            }
        }
        std::this_thread::sleep_for(std::chrono::seconds(1));
    }
}

void run(const Scenario& scenario, uint16_t port, int commands, int answers, pid_t child)
{
    Clock::time_point strangersStarted = Clock::now();
    double closedAfter = closeOneForRoom(scenario, port, commands);
    std::this_thread::sleep_until(strangersStarted + std::chrono::seconds(1));
    // Only where the line is full: elsewhere it would take a prompt place.
    Patient patient;
    std::thread patientThread;
    if (scenario.stage != Stage::Tcp && scenario.stage != Stage::Tls && scenario.addresses >= 12)
        patientThread = std::thread(patientTablet, port, std::ref(patient));
    double cpuBefore = cpuSeconds();
    Clock::time_point started = Clock::now();
    int authenticated = 0;
    int inTime = 0;
    std::vector<double> latencies;
    for (int i = 0; i < kTries; ++i) {
        Clock::time_point tryStart = Clock::now();
        bool ok = false;
        {
            BenchmarkTablet tablet;
            ok = tablet.connectFrom(port, kTabletSource, kRoundTrip) && tablet.authenticate(kUUID, kMiniKey, kFullKey);
        }
        double seconds = std::chrono::duration<double>(Clock::now() - tryStart).count();
        authenticated += ok ? 1 : 0;
        inTime += ok && seconds <= kTryLimitSeconds ? 1 : 0;
        if (ok)
            latencies.push_back(seconds);
        std::this_thread::sleep_until(tryStart + kTryEvery);
    }
    double wall = std::chrono::duration<double>(Clock::now() - started).count();
    double cpu = cpuSeconds() - cpuBefore;
    patient.stop = true;
    if (patientThread.joinable())
        patientThread.join();
    double rss = memoryMB("VmRSS");
    kill(child, SIGTERM);
    Counts counted { -1, -1, -1 };
    if (read(answers, &counted, sizeof counted) != sizeof counted)
        counted = Counts { -1, -1, -1 };
    double slowest = latencies.empty() ? 0 : *std::max_element(latencies.begin(), latencies.end());
    double all = std::chrono::duration<double>(Clock::now() - strangersStarted).count();
    char closedText[32] = "never";
    if (closedAfter >= 0)
        snprintf(closedText, sizeof closedText, "after %.2f s", closedAfter);
    printf("%s (%s): %d/%d authenticated, %d within %.0f s; per try max %.3f s, median %.3f s; "
           "its address's connection closed for room %s; strangers made %ld connections (%.0f/s), "
           "%ld TLS handshakes, %ld hellos in %.0f s; server CPU %.0f%% of one core; RSS %.1f MB\n",
           scenario.what, stageName(scenario.stage), authenticated, kTries, inTime, kTryLimitSeconds, slowest,
           median(latencies), closedText,
           counted.made, counted.made / all, counted.handshakes, counted.hellos, all, 100.0 * cpu / wall, rss);
    if (patient.tries > 0)
        printf("  a new tablet turned away, trying once a second: %d tries, %d through TLS to its hello, %d turned "
               "away after it\n",
               patient.tries, patient.hellos, patient.turnedAway);
    fflush(stdout);
    // What they left ends and is reaped before the next.
    std::this_thread::sleep_for(std::chrono::seconds(2));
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
        { "12 strangers on 12 addresses", Stage::Tcp, 20, 12, 1 },
        { "8 strangers on 2 addresses", Stage::Tcp, 40, 2, 4 },
        { "12 strangers on 12 addresses", Stage::Tls, 50, 12, 1 },
        { "8 strangers on 2 addresses", Stage::Tls, 70, 2, 4 },
        { "12 strangers on 12 addresses", Stage::Hello, 80, 12, 1 },
        { "8 strangers on 2 addresses", Stage::Hello, 100, 2, 4 },
        { "12 strangers on 12 addresses", Stage::WrongCode, 110, 12, 1 },
        { "8 strangers on 2 addresses", Stage::WrongCode, 130, 2, 4 },
    };
    const char* only = getenv("QUELO_STRANGER_SCENARIO");
    int index = 0;
    for (const Scenario& scenario : scenarios) {
        ++index;
        if (only == nullptr || std::to_string(index) == only)
            run(scenario, listener->port(), commands[1], answers[0], child);
    }
    printf("peak RSS %.1f MB\n", memoryMB("VmHWM"));
    close(commands[1]);
    waitpid(child, nullptr, 0);
    QueloServer::sharedServer().shutdown();
    return 0;
}
