#pragma once

#include "ChildProcess.h"

#include <string>

namespace QueloTest {

// A private X server for one test: Xvfb with -noreset (without it the server
// resets and re-centres the pointer when its last client leaves) on a free
// display. start() sets DISPLAY; the destructor stops the server and restores
// DISPLAY.
class XvfbServer {
public:
    XvfbServer() = default;
    ~XvfbServer();

    bool start(int width = 1280, int height = 800, int depth = 24);
    const std::string& display() const { return display_; }
    // The server's process, for tests that take the display away.
    pid_t pid() const { return process_.pid(); }

private:
    ChildProcess process_;
    std::string display_;
    std::string oldDisplay_;
    bool hadDisplay_ = false;
};

} // namespace QueloTest
