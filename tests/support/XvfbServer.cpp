#include "XvfbServer.h"

#include <poll.h>
#include <unistd.h>

#include <cstdlib>

namespace QueloTest {

XvfbServer::~XvfbServer()
{
    process_.stop();
    if (display_.empty())
        return;
    if (hadDisplay_)
        setenv("DISPLAY", oldDisplay_.c_str(), 1);
    else
        unsetenv("DISPLAY");
}

bool XvfbServer::start(int width, int height, int depth)
{
    int fds[2];
    if (pipe(fds) != 0)
        return false;
    std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x" + std::to_string(depth);
    bool started = process_.start({"Xvfb", "-displayfd", std::to_string(fds[1]), "-noreset", "-nolisten", "tcp",
                                   "-screen", "0", screen},
                                  {}, fds[1]);
    close(fds[1]);
    std::string number;
    pollfd waitFor{fds[0], POLLIN, 0};
    while (started && poll(&waitFor, 1, 10000) > 0) {
        char c;
        if (read(fds[0], &c, 1) != 1 || c == '\n')
            break;
        number += c;
    }
    close(fds[0]);
    if (number.empty()) {
        process_.stop();
        return false;
    }
    if (const char* old = getenv("DISPLAY")) {
        hadDisplay_ = true;
        oldDisplay_ = old;
    }
    display_ = ":" + number;
    setenv("DISPLAY", display_.c_str(), 1);
    return true;
}

} // namespace QueloTest
