// A host application for the whole-program test: a window of its own that it
// makes the active one, and a host plug-in connection that registers and
// writes each frame it receives to OUT as "frame TYPE HEX".
//
// Command line: QueloFakeHost OUT PLUGIN-NAME SECONDS
#include "QueloLocalPipe.h"
#include "QueloPBStream.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// The window the server's front-application check finds: active, focused
// and owned by this process.
bool showActiveWindow(Display* display)
{
    Window root = DefaultRootWindow(display);
    Window window = XCreateSimpleWindow(display, root, 0, 0, 200, 150, 0, 0, 0);
    unsigned long pid = static_cast<unsigned long>(getpid());
    XChangeProperty(display, window, XInternAtom(display, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&pid), 1);
    XMapRaised(display, window);
    XSync(display, False);
    unsigned long active = window;
    XChangeProperty(display, root, XInternAtom(display, "_NET_ACTIVE_WINDOW", False), XA_WINDOW, 32,
                    PropModeReplace, reinterpret_cast<unsigned char*>(&active), 1);
    XSetInputFocus(display, window, RevertToParent, CurrentTime);
    XSync(display, False);
    return true;
}

std::unique_ptr<QueloLocalPipe> connectWithin(std::chrono::seconds limit)
{
    auto deadline = Clock::now() + limit;
    while (Clock::now() < deadline) {
        if (QueloLocalPipe* pipe = QueloLocalPipe::connect("QueloServerPlugin", 0))
            return std::unique_ptr<QueloLocalPipe>(pipe);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return nullptr;
}

bool sendAll(QueloLocalPipe& pipe, QueloPBStream::QueloPBStreamMessage frame)
{
    uint32_t done = 0;
    while (done < frame.length) {
        unsigned long long written = 0;
        if (!pipe.write(frame.data + done, frame.length - done, written))
            return false;
        done += static_cast<uint32_t>(written);
    }
    return true;
}

void writeFrame(FILE* out, QueloPBStream::QueloPBStreamMessage frame)
{
    fprintf(out, "frame %d ", frame.type);
    for (uint32_t i = 0; i < frame.length; ++i)
        fprintf(out, "%02x", static_cast<unsigned char>(frame.data[i]));
    fprintf(out, "\n");
    fflush(out);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4)
        return 2;
    FILE* out = fopen(argv[1], "w");
    Display* display = XOpenDisplay(nullptr);
    if (out == nullptr || display == nullptr || !showActiveWindow(display))
        return 3;
    std::unique_ptr<QueloLocalPipe> pipe = connectWithin(std::chrono::seconds(20));
    if (pipe == nullptr)
        return 4;

    QueloMessages::PluginRegistrationMessage registration;
    registration.set_timestamp(0);
    registration.set_pluginid("test.fakehost");
    registration.set_pluginname(argv[2]);
    registration.set_pluginversion("1");
    QueloPBStream::QueloPBStreamMessage frame =
        QueloPBStream::encodePBMessage(QueloMessages::MessagePluginRegistrationMessage, &registration);
    bool sent = sendAll(*pipe, frame);
    QueloPBStream::streamPBMessageFree(frame);
    if (!sent)
        return 5;
    fprintf(out, "registered %d\n", static_cast<int>(getpid()));
    fflush(out);

    QueloPBStream stream;
    auto deadline = Clock::now() + std::chrono::seconds(atoi(argv[3]));
    while (Clock::now() < deadline) {
        char buffer[512];
        unsigned long long count = 0;
        if (!pipe->read(buffer, sizeof(buffer), count))
            break;
        stream.processBytes(buffer, static_cast<unsigned long>(count));
        while (stream.hasMessage()) {
            stream.popUnknownMessage();
            writeFrame(out, stream.lastRawMessage());
        }
        if (count == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    fclose(out);
    XCloseDisplay(display);
    return 0;
}
