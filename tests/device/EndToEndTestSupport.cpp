#include "EndToEndTestSupport.h"

#include "ChildProcess.h"
#include "QueloBuiltInPlugins.h"
#include "QueloDevicePairingStore.h"
#include "QueloServer.h"

#include <chrono>
#include <cstdlib>
#include <sstream>
#include <thread>

namespace QueloTest {

const char EndToEndTest::kMiniKey[] = "qwerty";
const char EndToEndTest::kFullKey[] = "0123456789abcdef0123456789abcdef01234567";

TabletResults runTabletScript(const std::vector<std::string>& arguments, int timeoutMilliseconds)
{
    static int runs = 0;
    std::string out = std::string(getenv("HOME")) + "/tablet-" + std::to_string(++runs) + ".txt";
    std::vector<std::string> argv = {"/usr/bin/python3", std::string(QUELO_TEST_SOURCE_DIR) + "/EndToEndTablet.py", out};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    ChildProcess tablet;
    if (!tablet.start(argv, {std::string("QUELO_TEST_PYTHON_DIR=") + QUELO_TEST_PYTHON_DIR}))
        return {};
    if (tablet.wait(timeoutMilliseconds) != 0)
        tablet.stop();
    return parseTabletResults(readFile(out));
}

TabletResults parseTabletResults(const std::string& text)
{
    TabletResults results;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        size_t space = line.find(' ');
        results[line.substr(0, space)].push_back(space == std::string::npos ? "" : line.substr(space + 1));
    }
    return results;
}

std::string firstValue(const TabletResults& results, const std::string& name)
{
    auto found = results.find(name);
    return found == results.end() || found->second.empty() ? "(missing)" : found->second.front();
}

TempHome& EndToEndTest::home()
{
    static TempHome processHome;
    return processHome;
}

XvfbServer& EndToEndTest::xvfb()
{
    static XvfbServer processXvfb;
    return processXvfb;
}

void EndToEndTest::SetUp()
{
    // Both made before the core, so both go after it at exit.
    home();
    // One X server for the process: the core keeps its connections to it.
    ASSERT_TRUE(!xvfb().display().empty() || xvfb().start());
    QueloServer& core = QueloServer::sharedServer();
    // The core starts and shuts down once per process; each test gets a
    // device listener of its own.
    static bool coreStarted = false;
    if (!coreStarted) {
        QueloBuiltInPlugins::registerAll();
        core.startServer();
        coreStarted = true;
        std::atexit([] { QueloServer::sharedServer().shutdown(); });
    } else {
        core.installDeviceLink(std::make_unique<QueloDeviceServer>(QueloServer::kDevicePort));
    }
    listener = dynamic_cast<QueloDeviceServer*>(core.deviceServer());
    ASSERT_NE(listener, nullptr);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!listener->listening() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(listener->listening());
}

void EndToEndTest::TearDown()
{
    // The listener goes with its tablets; the rest of the core stays for the
    // next test and is shut down at exit.
    QueloServer::sharedServer().installDeviceLink(nullptr);
}

void EndToEndTest::rememberTablet(const std::string& uuid)
{
    ASSERT_TRUE(QueloDevicePairingStore::save("Remembered " + uuid, uuid, kMiniKey, kFullKey));
}

} // namespace QueloTest
