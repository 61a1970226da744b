#include "QueloX11Connection.h"

#include "QueloLogThread.h"

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <mutex>

namespace {

int connectionLost(Display*)
{
    QueloX11Connection::lost();
}

} // namespace

namespace QueloX11Connection {

Display* open()
{
    static std::once_flag installed;
    std::call_once(installed, handleLoss);
    return XOpenDisplay(nullptr);
}

void handleLoss()
{
    XSetIOErrorHandler(&connectionLost);
}

void lost()
{
    // Two connections may notice at once; the line is written once.
    static std::atomic<bool> ending { false };
    if (ending.exchange(true)) {
        for (;;)
            pause();
    }
    QueloLog(LOG_TYPE::ERROR, "The connection to the X server is lost; Quelo Connect ends");
    if (QueloLogThread* logger = QueloLogThread::currentLogThread_)
        logger->flushNow();
    _exit(EXIT_FAILURE);
}

} // namespace QueloX11Connection
