// The whole program's memory while four tablets draw on the screen for a
// minute and after they have left: the program on a private X server, the
// tablets Python processes. Run on an optimised build without sanitizers.
#include "ChildProcess.h"
#include "QueloDevicePairingStore.h"
#include "TestSupport.h"
#include "XvfbServer.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

const int kTablets = 4;
const int kDrawSeconds = 60;
const char kMiniKey[] = "memory";
const char kFullKey[] = "0123456789abcdef0123456789abcdef01234567";

std::string uuidOf(int tablet)
{
    char uuid[64];
    snprintf(uuid, sizeof uuid, "5A1B2C3D-0000-4000-8000-00000000AE%02d", tablet);
    return uuid;
}

// Resident memory of the process in MB; -1 when it is gone.
double residentMegabytes(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0)
            return std::atof(line.c_str() + 6) / 1024.0;
    }
    return -1;
}

std::string path(const std::string& name)
{
    return std::string(getenv("HOME")) + "/" + name;
}

bool startProgram(QueloTest::ChildProcess& program)
{
    if (!program.start({"/bin/sh", "-c", "exec \"$0\" >\"$1\" 2>&1", QUELO_CONNECT_PROGRAM, path("program.out")}))
        return false;
    return QueloTest::waitUntil(
        [&] {
            return QueloTest::readFile(path("program.out")).find("Socket initialized, waiting for connection") !=
                std::string::npos;
        },
        30000);
}

bool startTablet(QueloTest::ChildProcess& tablet, int index)
{
    std::string out = path("tablet" + std::to_string(index) + ".txt");
    return tablet.start({"/usr/bin/python3", std::string(QUELO_BENCHMARK_DIR) + "/sketch_memory_tablet.py", out,
                         "62433", "--uuid", uuidOf(index), "--mini", kMiniKey, "--full", kFullKey, "--timeout", "30",
                         "hello", "read-hello", "full", "send-screenshot=1", "wait-screenshot",
                         "draw-for=" + std::to_string(kDrawSeconds)},
                        {std::string("QUELO_TEST_PYTHON_DIR=") + QUELO_PYTHON_DIR});
}

} // namespace

int main()
{
    static QueloTest::TempHome home;
    static QueloTest::XvfbServer xvfb;
    if (!xvfb.start(1920, 1080, 24)) {
        fprintf(stderr, "Xvfb did not start\n");
        return 1;
    }
    for (int i = 0; i < kTablets; ++i)
        QueloDevicePairingStore::save("Memory Tablet " + std::to_string(i), uuidOf(i), kMiniKey, kFullKey);
    QueloTest::ChildProcess program;
    if (!startProgram(program)) {
        fprintf(stderr, "the program did not start:\n%s\n", QueloTest::readFile(path("program.out")).c_str());
        return 1;
    }
    std::this_thread::sleep_for(std::chrono::seconds(2));
    double start = residentMegabytes(program.pid());

    std::vector<std::unique_ptr<QueloTest::ChildProcess>> tablets;
    for (int i = 0; i < kTablets; ++i) {
        tablets.push_back(std::make_unique<QueloTest::ChildProcess>());
        if (!startTablet(*tablets.back(), i)) {
            fprintf(stderr, "tablet %d did not start\n", i);
            return 1;
        }
    }
    double peak = start;
    auto deadline = Clock::now() + std::chrono::seconds(kDrawSeconds + 60);
    auto anyRunning = [&] {
        for (auto& tablet : tablets)
            if (tablet->running())
                return true;
        return false;
    };
    while (anyRunning() && Clock::now() < deadline) {
        peak = std::max(peak, residentMegabytes(program.pid()));
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
    for (auto& tablet : tablets)
        tablet->stop();
    // The connections close and the GUI thread catches up.
    for (int i = 0; i < 40; ++i) {
        peak = std::max(peak, residentMegabytes(program.pid()));
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
    double after = residentMegabytes(program.pid());
    long points = 0;
    for (int i = 0; i < kTablets; ++i) {
        QueloTest::Results results = QueloTest::readResults(path("tablet" + std::to_string(i) + ".txt"));
        points += std::atol(QueloTest::first(results, "points").c_str());
    }
    printf("%d tablets drew %ld points in %d s\n", kTablets, points, kDrawSeconds);
    printf("program resident memory: start %.1f MB, peak %.1f MB, after %.1f MB (goal: after within 100 MB of start)\n",
           start, peak, after);
    bool alive = program.running();
    program.stop(10000);
    return alive && points > 0 && after - start <= 100 ? 0 : 1;
}
