#include "PrivateSystemBus.h"

#include "TestSupport.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

namespace QueloTest {

namespace {

const char* const busSocket = "/run/dbus/system_bus_socket";
const char* const busAddress = "unix:path=/run/dbus/system_bus_socket";

const char* const busConfiguration = R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path=/run/dbus/system_bus_socket</listen>
  <auth>EXTERNAL</auth>
  <policy user="root">
    <allow own="*"/>
    <allow send_destination="*"/>
    <allow receive_sender="*"/>
  </policy>
</busconfig>
)";

std::string namespaceOf(pid_t process, const char* kind)
{
    std::error_code error;
    return std::filesystem::read_symlink("/proc/" + std::to_string(process) + "/ns/" + kind, error).string();
}

pid_t parentOf(pid_t process)
{
    std::string status = readFile("/proc/" + std::to_string(process) + "/status");
    size_t field = status.find("\nPPid:");
    return field == std::string::npos ? 0 : static_cast<pid_t>(std::atol(status.c_str() + field + 7));
}

dev_t deviceOf(const std::string& path)
{
    struct stat info {};
    return stat(path.c_str(), &info) == 0 ? info.st_dev : 0;
}

// True when the nearest ancestor outside our network namespace is also
// outside our mount namespace and sees another /run than ours: the process
// tree was started by scripts/private-namespace.sh or the like. (Process 1
// may not be readable in a container, so the ancestors are asked instead.)
bool insidePrivateNamespace()
{
    std::string network = namespaceOf(getpid(), "net");
    std::string mounts = namespaceOf(getpid(), "mnt");
    for (pid_t process = getppid(); process > 1; process = parentOf(process)) {
        std::string theirNetwork = namespaceOf(process, "net");
        if (theirNetwork.empty())
            return false;
        if (theirNetwork == network)
            continue;
        dev_t theirRun = deviceOf("/proc/" + std::to_string(process) + "/root/run");
        return namespaceOf(process, "mnt") != mounts && theirRun != 0 && theirRun != deviceOf("/run");
    }
    return false;
}

// Reads the first line a child writes on the pipe, for at most ten seconds.
std::string readLine(int fd)
{
    std::string line;
    pollfd waitFor{fd, POLLIN, 0};
    while (poll(&waitFor, 1, 10000) > 0) {
        char c;
        if (read(fd, &c, 1) != 1 || c == '\n')
            break;
        line += c;
    }
    return line;
}

} // namespace

PrivateSystemBus::~PrivateSystemBus()
{
    stop();
}

std::string PrivateSystemBus::unavailableReason()
{
    if (geteuid() != 0)
        return "private daemons need root";
    if (!insidePrivateNamespace())
        return "not inside a private network and mount namespace with its own /run "
               "(run through scripts/private-namespace.sh)";
    return std::string();
}

bool PrivateSystemBus::fail(const std::string& why)
{
    error_ = why;
    stop();
    return false;
}

bool PrivateSystemBus::start()
{
    std::string reason = unavailableReason();
    if (!reason.empty())
        return fail(reason);
    lockFd_ = open("/run/quelo-test-daemons.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lockFd_ < 0 || flock(lockFd_, LOCK_EX) != 0)
        return fail("cannot take /run/quelo-test-daemons.lock");
    folder_ = makeTempFolder("qbus");
    if (folder_.empty())
        return fail("mkdtemp failed");
    writeFile(folder_ + "/bus.conf", busConfiguration);
    std::filesystem::create_directories("/run/dbus");
    unlink(busSocket);

    int fds[2];
    if (pipe(fds) != 0)
        return fail("pipe failed");
    bool started = process_.start({"dbus-daemon", "--config-file=" + folder_ + "/bus.conf", "--nofork", "--nopidfile",
                                   "--print-address=" + std::to_string(fds[1])},
                                  {}, fds[1]);
    close(fds[1]);
    std::string address = started ? readLine(fds[0]) : std::string();
    close(fds[0]);
    if (address.rfind(busAddress, 0) != 0)
        return fail("dbus-daemon did not start");

    if (const char* old = getenv("DBUS_SYSTEM_BUS_ADDRESS")) {
        hadAddress_ = true;
        oldAddress_ = old;
    }
    setenv("DBUS_SYSTEM_BUS_ADDRESS", busAddress, 1);
    addressSet_ = true;
    return true;
}

void PrivateSystemBus::stop()
{
    process_.stop();
    if (addressSet_) {
        if (hadAddress_)
            setenv("DBUS_SYSTEM_BUS_ADDRESS", oldAddress_.c_str(), 1);
        else
            unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
        addressSet_ = false;
        unlink(busSocket);
    }
    if (!folder_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
        folder_.clear();
    }
    if (lockFd_ >= 0) {
        close(lockFd_);
        lockFd_ = -1;
    }
}

} // namespace QueloTest
