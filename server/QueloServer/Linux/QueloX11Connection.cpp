#include "QueloX11Connection.h"

#include "QueloLogThread.h"

#include <unistd.h>

#include <cstdlib>
#include <mutex>

namespace {

int connectionLost(Display*)
{
    QueloLog(LOG_TYPE::ERROR, "The connection to the X server is lost; Quelo Connect ends");
    if (QueloLogThread* logger = QueloLogThread::currentLogThread_)
        logger->flushNow();
    _exit(EXIT_FAILURE);
}

} // namespace

namespace QueloX11Connection {

Display* open()
{
    static std::once_flag installed;
    std::call_once(installed, [] { XSetIOErrorHandler(&connectionLost); });
    return XOpenDisplay(nullptr);
}

} // namespace QueloX11Connection
