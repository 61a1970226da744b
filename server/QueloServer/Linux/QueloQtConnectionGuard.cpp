#include "Linux/QueloQtConnectionGuard.h"

// Qt before Xlib, whose macros break Qt's headers.
#include <QGuiApplication>

#include "Linux/QueloX11Connection.h"

#include <xcb/xcb.h>

#include <atomic>

namespace {

std::atomic<xcb_connection_t*> guardedConnection { nullptr };

// exit() destroys the calling thread's thread_local objects before any
// static object or atexit function, so this runs ahead of every teardown.
struct ExitWatch {
    ~ExitWatch()
    {
        xcb_connection_t* connection = guardedConnection.load();
        if (connection != nullptr && xcb_connection_has_error(connection) != 0)
            QueloX11Connection::lost();
    }
};

void watchThisThread()
{
    thread_local ExitWatch watch;
    (void)watch;
}

} // namespace

QueloQtConnectionGuard::QueloQtConnectionGuard()
{
    QueloX11Connection::handleLoss();
    auto* x11 = qGuiApp != nullptr ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (x11 == nullptr || x11->connection() == nullptr)
        return;
    watchThisThread();
    guardedConnection = x11->connection();
}

QueloQtConnectionGuard::~QueloQtConnectionGuard()
{
    guardedConnection = nullptr;
}
