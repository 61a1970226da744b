#include "PrivateAvahi.h"

#include "TestSupport.h"

#include <unistd.h>

#include <chrono>
#include <sstream>
#include <thread>

namespace QueloTest {

namespace {

const char* const avahiConfiguration = R"([server]
use-ipv4=yes
use-ipv6=no
allow-interfaces=lo
enable-dbus=yes
[wide-area]
enable-wide-area=no
[publish]
publish-hinfo=no
publish-workstation=no
)";

// avahi-browse -p writes "\DDD" (decimal) for odd bytes and "\c" for a
// literal character.
std::string unescape(const std::string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 >= text.size()) {
            out += text[i];
        } else if (i + 3 < text.size() && isdigit(static_cast<unsigned char>(text[i + 1]))) {
            out += static_cast<char>(std::stoi(text.substr(i + 1, 3)));
            i += 3;
        } else {
            out += text[++i];
        }
    }
    return out;
}

std::vector<std::string> fields(const std::string& line)
{
    std::vector<std::string> parts;
    std::stringstream stream(line);
    std::string part;
    while (std::getline(stream, part, ';'))
        parts.push_back(part);
    return parts;
}

} // namespace

const BrowsedService* findService(const std::vector<BrowsedService>& services, const std::string& name)
{
    for (auto& service : services)
        if (service.name == name)
            return &service;
    return nullptr;
}

PrivateAvahi::~PrivateAvahi()
{
    stop();
}

bool PrivateAvahi::fail(const std::string& why)
{
    error_ = why;
    std::string log = readFile(bus_.folder() + "/avahi.log");
    if (!log.empty())
        error_ += "\n" + log;
    stop();
    return false;
}

bool PrivateAvahi::start()
{
    if (!bus_.start()) {
        error_ = bus_.error();
        return false;
    }
    // Loopback lacks MULTICAST on some systems; this is the namespace's own lo.
    runCommand("ip link set lo multicast on");
    unlink("/run/avahi-daemon/pid");
    std::string folder = bus_.folder();
    writeFile(folder + "/avahi-daemon.conf", avahiConfiguration);
    // exec keeps the shell's process id, so stop() reaches the daemon itself.
    std::string command = "exec avahi-daemon --no-drop-root --no-chroot --no-rlimits --no-proc-title -f " + folder +
                          "/avahi-daemon.conf >" + folder + "/avahi.log 2>&1";
    if (!daemon_.start({"/bin/sh", "-c", command}))
        return fail("cannot start avahi-daemon");
    if (!waitUntilRunning())
        return fail("avahi-daemon did not come up");
    return true;
}

// The daemon answers GetState with 2 once it has joined lo and registered
// its own records.
bool PrivateAvahi::waitUntilRunning()
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline && daemon_.running()) {
        std::string reply;
        runCommand("dbus-send --system --print-reply=literal --dest=org.freedesktop.Avahi / "
                   "org.freedesktop.Avahi.Server.GetState 2>/dev/null",
                   &reply);
        if (reply.find("int32 2") != std::string::npos)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

void PrivateAvahi::stop()
{
    daemon_.stop();
    unlink("/run/avahi-daemon/pid");
    bus_.stop();
}

std::vector<BrowsedService> PrivateAvahi::resolve(const std::string& type)
{
    std::string output;
    runCommand("avahi-browse -rpt " + type + " 2>/dev/null", &output);
    std::vector<BrowsedService> services;
    std::stringstream lines(output);
    std::string line;
    while (std::getline(lines, line)) {
        std::vector<std::string> parts = fields(line);
        if (parts.size() < 10 || parts[0] != "=")
            continue;
        BrowsedService service{parts[1], parts[2], unescape(parts[3]), parts[4], parts[5], parts[6], parts[7],
                               std::atoi(parts[8].c_str()), parts[9]};
        services.push_back(service);
    }
    return services;
}

} // namespace QueloTest
