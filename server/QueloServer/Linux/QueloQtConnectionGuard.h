#pragma once

// Qt ends the process with exit(1) when its own X connection breaks. exit()
// runs the libraries' exit handlers and static destructors while the
// server's threads still use them: OpenSSL's cleanup under a TLS handshake
// killed the process by a signal. While a guard lives, that exit() ends
// through QueloX11Connection::lost() instead. Made on the GUI thread once the
// Qt application exists, whose connecting replaced Xlib's I/O error handler
// with Qt's: the guard puts ours back. Qt's own connection is watched only on
// the xcb platform.
class QueloQtConnectionGuard {
public:
    QueloQtConnectionGuard();
    ~QueloQtConnectionGuard();

    QueloQtConnectionGuard(const QueloQtConnectionGuard&) = delete;
    QueloQtConnectionGuard& operator=(const QueloQtConnectionGuard&) = delete;
};
