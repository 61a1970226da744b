// A fake QueloSDK.so for the Maya plug-in's tests. It journals every call the
// plug-in makes (QUELO_FAKE_SDK_JOURNAL) and, once started, reads trigger
// lines from a FIFO (QUELO_FAKE_SDK_CONTROL) on the host's main thread through
// a host timer, calling the registered callbacks as the real library would.
#include "QueloSDK.h"

#include <MTimerMessage.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

typedef bool (*PanCB)(void*, float, float);
typedef bool (*ZoomCB)(void*, float);
typedef bool (*ScreenshotCB)(void*, void*, unsigned, unsigned, unsigned);
typedef bool (*ViewportCB)(void*, unsigned*, unsigned*, unsigned*, unsigned*);
typedef bool (*MenuCB)(void*, unsigned, const char*, size_t, const char*, size_t);
typedef bool (*SwitchCB)(void*, int, bool);
typedef bool (*ActionCB)(void*, const char*, size_t, const char*, size_t);

struct Fake {
    void* cbHandle = nullptr;
    PanCB pan = nullptr;
    ZoomCB zoom = nullptr;
    PanCB orbit = nullptr;
    ScreenshotCB screenshot = nullptr;
    ViewportCB viewport = nullptr;
    MenuCB menu = nullptr;
    SwitchCB viewSwitch = nullptr;
    ActionCB action = nullptr;
    int control = -1;
    MCallbackId timer = 0;
    std::string pending;
};

// A screenshot request the plug-in keeps until it answers.
struct Request {
    unsigned width;
    unsigned height;
};

void journal(const std::string& line)
{
    const char* path = getenv("QUELO_FAKE_SDK_JOURNAL");
    FILE* file = path != nullptr ? fopen(path, "a") : nullptr;
    if (file == nullptr)
        return;
    fprintf(file, "%s\n", line.c_str());
    fclose(file);
}

std::string text(const char* data, size_t length)
{
    return data != nullptr ? std::string(data, length) : std::string("(null)");
}

void result(const std::string& operation, bool value, const std::string& details = "")
{
    journal("result\t" + operation + "\t" + (value ? "1" : "0") + details);
}

bool trigger(Fake& fake, const std::string& line)
{
    std::istringstream in(line);
    std::string verb;
    in >> verb;
    if (verb == "pan" || verb == "orbit") {
        float dx = 0, dy = 0;
        in >> dx >> dy;
        PanCB cb = verb == "pan" ? fake.pan : fake.orbit;
        result(verb, cb != nullptr && cb(fake.cbHandle, dx, dy));
    } else if (verb == "zoom") {
        float scale = 0;
        in >> scale;
        result(verb, fake.zoom != nullptr && fake.zoom(fake.cbHandle, scale));
    } else if (verb == "screenshot") {
        Request* request = new Request { 0, 0 };
        in >> request->width >> request->height;
        bool kept
            = fake.screenshot != nullptr && fake.screenshot(fake.cbHandle, request, request->width, request->height, 1);
        if (!kept)
            delete request;
        result(verb, kept);
    } else if (verb == "viewport") {
        unsigned x = 7, y = 7, w = 7, h = 7;
        bool found = fake.viewport != nullptr && fake.viewport(fake.cbHandle, &x, &y, &w, &h);
        std::ostringstream out;
        out << "\t" << x << " " << y << " " << w << " " << h;
        result(verb, found, out.str());
    } else if (verb == "menu") {
        unsigned id = 0;
        in >> id;
        std::string command;
        std::getline(in >> std::ws, command);
        result(verb, fake.menu != nullptr && fake.menu(fake.cbHandle, id, command.data(), command.size(), "unused", 6));
    } else if (verb == "switch") {
        int view = 0;
        in >> view;
        result(verb, fake.viewSwitch != nullptr && fake.viewSwitch(fake.cbHandle, view, true));
    } else if (verb == "action") {
        std::string domain, code;
        in >> domain;
        std::getline(in >> std::ws, code);
        result(verb,
            fake.action != nullptr
                && fake.action(fake.cbHandle, domain.data(), domain.size(), code.data(), code.size()));
    } else {
        return false;
    }
    return true;
}

void poll(float, float, void* data)
{
    Fake& fake = *static_cast<Fake*>(data);
    char buffer[4096];
    ssize_t n = read(fake.control, buffer, sizeof buffer);
    if (n > 0)
        fake.pending.append(buffer, static_cast<size_t>(n));
    size_t end;
    while ((end = fake.pending.find('\n')) != std::string::npos) {
        std::string line = fake.pending.substr(0, end);
        fake.pending.erase(0, end + 1);
        if (!trigger(fake, line))
            journal("unknown\t" + line);
    }
}

Fake* fakeOf(void* handle) { return static_cast<Fake*>(handle); }

} // namespace

#ifndef FAKE_WITHOUT_CONSTRUCT
FAKE_EXPORT void* QueloSDK3DImpl_Construct()
{
    Dl_info info {};
    dladdr(reinterpret_cast<void*>(&QueloSDK3DImpl_Construct), &info);
    journal(std::string("construct\t") + (info.dli_fname != nullptr ? info.dli_fname : ""));
    return new Fake;
}
#endif

FAKE_EXPORT void QueloSDK3DImpl_Release(void* h)
{
    Fake* fake = fakeOf(h);
    if (fake->timer != 0)
        MMessage::removeCallback(fake->timer);
    if (fake->control >= 0)
        close(fake->control);
    delete fake;
    journal("release");
}

FAKE_EXPORT void QueloSDK3DImpl_setExecutionThread(void*, void* thread)
{
    journal(thread == nullptr ? "setExecutionThread\tcaller" : "setExecutionThread\tother");
}

FAKE_EXPORT void QueloSDK3DImpl_setPluginName(void*, const char* name, size_t length)
{
    journal("setPluginName\t" + text(name, length));
}

FAKE_EXPORT void QueloSDK3DImpl_setWillHandleScreenshots(void*) { journal("setWillHandleScreenshots"); }

FAKE_EXPORT void QueloSDK3DImpl_registerMenuJSON(void*, const char* json, size_t length)
{
    journal("registerMenuJSON\t" + text(json, length));
}

FAKE_EXPORT bool QueloSDK3DImpl_startPlugin(void* h)
{
    journal("startPlugin");
    Fake* fake = fakeOf(h);
    const char* control = getenv("QUELO_FAKE_SDK_CONTROL");
    if (control != nullptr && fake->control < 0) {
        // Read and write, so the FIFO never reports an end while the test reopens it.
        fake->control = open(control, O_RDWR | O_NONBLOCK | O_CLOEXEC);
        fake->timer = MTimerMessage::addTimerCallback(0.01f, poll, fake);
    }
    return true;
}

FAKE_EXPORT bool QueloSDK3DImpl_deliverScreenshot(void*, void*, const char*, size_t, bool)
{
    journal("deliverScreenshot");
    return false;
}

FAKE_EXPORT bool QueloSDK3DImpl_deliverScreenshot2(void*, void* request, const char* path, size_t length,
    bool compressable, unsigned x, unsigned y, unsigned width, unsigned height)
{
    if (request == nullptr)
        return false;
    delete static_cast<Request*>(request);
    std::ostringstream out;
    // x and y travel as signed numbers to the tablet.
    out << "deliverScreenshot2\t" << text(path, length) << "\t" << compressable << "\t" << static_cast<int>(x) << " "
        << static_cast<int>(y) << " " << width << " " << height;
    journal(out.str());
    return true;
}

FAKE_EXPORT bool QueloSDK3DImpl_deliverDefaultActionItemSet(void*, const char* title, size_t titleLength,
    const char* description, size_t descriptionLength, const char* items, size_t itemsLength, const char* domain,
    size_t domainLength)
{
    journal("deliverDefaultActionItemSet\t" + text(title, titleLength) + "\t" + text(description, descriptionLength)
        + "\t" + text(items, itemsLength) + "\t" + text(domain, domainLength));
    return true;
}

FAKE_EXPORT bool QueloSDK3DImpl_deliverActionItem(void*, const char* title, size_t titleLength, const char* description,
    size_t descriptionLength, const char* code, size_t codeLength, const char* domain, size_t domainLength,
    bool isDefault)
{
    journal("deliverActionItem\t" + text(title, titleLength) + "\t" + text(description, descriptionLength) + "\t"
        + text(code, codeLength) + "\t" + text(domain, domainLength) + "\t" + (isDefault ? "1" : "0"));
    return true;
}

FAKE_EXPORT void QueloSDK3DImpl_setCBHandle(void* h, void* cbHandle) { fakeOf(h)->cbHandle = cbHandle; }

#define FAKE_REGISTER(name, type, member)                                                                              \
    FAKE_EXPORT void QueloSDK3DImpl_registerCB_##name(void* h, type cb) { fakeOf(h)->member = cb; }

FAKE_REGISTER(handlePan, PanCB, pan)
FAKE_REGISTER(handleZoom, ZoomCB, zoom)
FAKE_REGISTER(handleOrbit, PanCB, orbit)
FAKE_REGISTER(handleScreenshot, ScreenshotCB, screenshot)
FAKE_REGISTER(provideViewportDimentions, ViewportCB, viewport)
FAKE_REGISTER(handleMenuOperation, MenuCB, menu)
FAKE_REGISTER(handleViewportSwitch, SwitchCB, viewSwitch)
FAKE_REGISTER(handleActionItem, ActionCB, action)
