#include "RelayChild.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <linux/sock_diag.h>
#include <linux/unix_diag.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/ioctl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <chrono>
#include <string>
#include <thread>

namespace QueloSketchupTest {

namespace {

    void closeIfOpen(int& descriptor)
    {
        if (descriptor >= 0)
            close(descriptor);
        descriptor = -1;
    }

    // The inode of the process's first socket; 0 when it has none.
    unsigned socketInode(pid_t pid)
    {
        std::string folder = "/proc/" + std::to_string(pid) + "/fd";
        DIR* entries = opendir(folder.c_str());
        if (entries == nullptr)
            return 0;
        unsigned inode = 0;
        while (dirent* entry = readdir(entries)) {
            char target[64] = {};
            std::string link = folder + "/" + entry->d_name;
            if (readlink(link.c_str(), target, sizeof(target) - 1) > 0 && sscanf(target, "socket:[%u]", &inode) == 1)
                break;
            inode = 0;
        }
        closedir(entries);
        return inode;
    }

    // The bytes (with overhead) a Unix socket has sent that its peer has not
    // read, as the kernel's socket diagnostics tell; -1 when they do not.
    long long unreadOf(unsigned inode)
    {
        int diag = socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
        if (diag < 0)
            return -1;
        struct {
            nlmsghdr header;
            unix_diag_req request;
        } ask {};
        ask.header.nlmsg_len = sizeof(ask);
        ask.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
        ask.header.nlmsg_flags = NLM_F_REQUEST;
        ask.request.sdiag_family = AF_UNIX;
        ask.request.udiag_states = ~0u;
        ask.request.udiag_ino = inode;
        ask.request.udiag_show = UDIAG_SHOW_RQLEN;
        ask.request.udiag_cookie[0] = ask.request.udiag_cookie[1] = ~0u;
        alignas(nlmsghdr) char answer[8192];
        ssize_t got = send(diag, &ask, sizeof(ask), 0) == sizeof(ask) ? recv(diag, answer, sizeof(answer), 0) : -1;
        close(diag);
        auto* header = reinterpret_cast<nlmsghdr*>(answer);
        if (got <= 0 || !NLMSG_OK(header, static_cast<unsigned>(got)) || header->nlmsg_type != SOCK_DIAG_BY_FAMILY)
            return -1;
        auto* message = static_cast<unix_diag_msg*>(NLMSG_DATA(header));
        int length = static_cast<int>(header->nlmsg_len - NLMSG_LENGTH(sizeof(*message)));
        for (auto* attribute = reinterpret_cast<rtattr*>(message + 1); RTA_OK(attribute, length);
             attribute = RTA_NEXT(attribute, length)) {
            if (attribute->rta_type == UNIX_DIAG_RQLEN)
                return static_cast<unix_diag_rqlen*>(RTA_DATA(attribute))->udiag_wqueue;
        }
        return -1;
    }

} // namespace

RelayChild::~RelayChild()
{
    closeIfOpen(input_);
    closeIfOpen(output_);
    closeIfOpen(inputReadEnd_);
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
}

bool RelayChild::start()
{
    int in[2];
    int out[2];
    if (pipe2(in, O_CLOEXEC) != 0)
        return false;
    if (pipe2(out, O_CLOEXEC) != 0) {
        close(in[0]);
        close(in[1]);
        return false;
    }
    pid_ = fork();
    if (pid_ == 0) {
        dup2(in[0], STDIN_FILENO);
        dup2(out[1], STDOUT_FILENO);
        execl(QUELO_RELAY, QUELO_RELAY, static_cast<char*>(nullptr));
        _exit(127);
    }
    inputReadEnd_ = in[0];
    input_ = in[1];
    output_ = out[0];
    close(out[1]);
    return pid_ > 0;
}

bool RelayChild::writeInput(const std::string& bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t written = write(input_, bytes.data() + done, bytes.size() - done);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        done += static_cast<size_t>(written);
    }
    return true;
}

size_t RelayChild::writeInputNow(const char* bytes, size_t count)
{
    int flags = fcntl(input_, F_GETFL, 0);
    if (flags < 0 || fcntl(input_, F_SETFL, flags | O_NONBLOCK) != 0)
        return 0;
    ssize_t written = write(input_, bytes, count);
    (void)fcntl(input_, F_SETFL, flags);
    return written > 0 ? static_cast<size_t>(written) : 0;
}

void RelayChild::closeInput() { closeIfOpen(input_); }

void RelayChild::closeOutput() { closeIfOpen(output_); }

std::string RelayChild::readOutput(size_t count, int timeoutMilliseconds)
{
    std::string bytes;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMilliseconds);
    while (bytes.size() < count && std::chrono::steady_clock::now() < deadline) {
        pollfd watched { output_, POLLIN, 0 };
        if (poll(&watched, 1, 50) <= 0)
            continue;
        char chunk[4096];
        ssize_t got = read(output_, chunk, std::min(sizeof(chunk), count - bytes.size()));
        if (got <= 0)
            break;
        bytes.append(chunk, static_cast<size_t>(got));
    }
    return bytes;
}

bool RelayChild::readOutputNow(std::string& bytes)
{
    for (;;) {
        pollfd watched { output_, POLLIN, 0 };
        if (poll(&watched, 1, 0) <= 0)
            return true;
        char chunk[4096];
        ssize_t got = read(output_, chunk, sizeof(chunk));
        if (got <= 0)
            return false;
        bytes.append(chunk, static_cast<size_t>(got));
    }
}

bool RelayChild::limitOutput(int bytes) { return fcntl(output_, F_SETPIPE_SZ, bytes) >= 0; }

int RelayChild::wait(int timeoutMilliseconds)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMilliseconds);
    while (pid_ > 0) {
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        if (std::chrono::steady_clock::now() >= deadline)
            return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return -1;
}

size_t RelayChild::inputWaiting()
{
    int count = 0;
    if (ioctl(inputReadEnd_, FIONREAD, &count) != 0 || count < 0)
        return 0;
    return static_cast<size_t>(count);
}

bool RelayChild::inputNonBlocking()
{
    int flags = fcntl(inputReadEnd_, F_GETFL, 0);
    return flags >= 0 && (flags & O_NONBLOCK) != 0;
}

long long RelayChild::socketUnread()
{
    unsigned inode = socketInode(pid_);
    return inode == 0 ? -1 : unreadOf(inode);
}

} // namespace QueloSketchupTest
