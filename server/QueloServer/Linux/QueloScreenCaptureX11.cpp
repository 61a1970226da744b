#include "Linux/QueloScreenCaptureX11.h"

#include "Linux/QueloPixelRowsX11.h"
#include "Linux/QueloX11Connection.h"
#include "Linux/QueloX11ErrorTrap.h"
#include "QueloLogThread.h"

#include <X11/Xutil.h>

#include <sys/ipc.h>
#include <sys/shm.h>

#include <cstdlib>

QueloScreenCaptureX11::QueloScreenCaptureX11(Method preferred)
{
    const char* name = getenv("DISPLAY");
    display = QueloX11Connection::open();
    if (display == nullptr) {
        QueloLog(LOG_TYPE::ERROR, "Screen capture: cannot open X display \"%s\"; screenshots fail",
                 name != nullptr ? name : "");
        return;
    }
    useSharedMemory = preferred == Method::SharedMemory && XShmQueryExtension(display);
    QueloLog(LOG_TYPE::INFO, "Screen capture: %s on display \"%s\"",
             useSharedMemory ? "MIT-SHM" : "XGetImage", DisplayString(display));
}

QueloScreenCaptureX11::~QueloScreenCaptureX11()
{
    if (display == nullptr)
        return;
    detachSegment();
    XCloseDisplay(display);
}

bool QueloScreenCaptureX11::captureScreen(QueloScreenshotImage& image)
{
    return captureScreen(image, QueloPngEncoder::Settings());
}

bool QueloScreenCaptureX11::captureScreen(QueloScreenshotImage& image, const QueloPngEncoder::Settings& settings)
{
    if (display == nullptr)
        return false;
    XWindowAttributes root{};
    if (!XGetWindowAttributes(display, DefaultRootWindow(display), &root) || root.width <= 0 || root.height <= 0) {
        QueloLog(LOG_TYPE::ERROR, "Screen capture: cannot read the root window's size");
        return false;
    }
    unsigned width = static_cast<unsigned>(root.width);
    unsigned height = static_cast<unsigned>(root.height);
    XImage* picture = grab(width, height);
    if (picture == nullptr)
        return false;
    bool encoded = encode(picture, image, settings);
    if (picture != sharedImage)
        XDestroyImage(picture);
    return encoded;
}

XImage* QueloScreenCaptureX11::grab(unsigned width, unsigned height)
{
    if (useSharedMemory && !segmentFits(width, height)) {
        detachSegment();
        if (!attachSegment(width, height)) {
            QueloLog(LOG_TYPE::WARNING, "Screen capture: MIT-SHM unusable; using XGetImage from now on");
            useSharedMemory = false;
        }
    }
    if (useSharedMemory) {
        if (XImage* picture = grabShared())
            return picture;
        QueloLog(LOG_TYPE::WARNING, "Screen capture: XShmGetImage failed; trying XGetImage");
    }
    return grabPlain(width, height);
}

bool QueloScreenCaptureX11::segmentFits(unsigned width, unsigned height) const
{
    return sharedImage != nullptr && static_cast<unsigned>(sharedImage->width) == width &&
           static_cast<unsigned>(sharedImage->height) == height;
}

XImage* QueloScreenCaptureX11::grabShared()
{
    QueloX11ErrorTrap trap(display);
    Status grabbed = XShmGetImage(display, DefaultRootWindow(display), sharedImage, 0, 0, AllPlanes);
    if (!grabbed || trap.sync() != 0)
        return nullptr;
    return sharedImage;
}

XImage* QueloScreenCaptureX11::grabPlain(unsigned width, unsigned height)
{
    QueloX11ErrorTrap trap(display);
    XImage* picture = XGetImage(display, DefaultRootWindow(display), 0, 0, width, height, AllPlanes, ZPixmap);
    if (trap.sync() != 0 || picture == nullptr) {
        if (picture != nullptr)
            XDestroyImage(picture);
        QueloLog(LOG_TYPE::ERROR, "Screen capture: XGetImage of %ux%u pixels failed", width, height);
        return nullptr;
    }
    return picture;
}

bool QueloScreenCaptureX11::attachSegment(unsigned width, unsigned height)
{
    int screen = DefaultScreen(display);
    sharedImage = XShmCreateImage(display, DefaultVisual(display, screen), DefaultDepth(display, screen), ZPixmap,
                                  nullptr, &segment, width, height);
    if (sharedImage == nullptr)
        return false;
    size_t bytes = static_cast<size_t>(sharedImage->bytes_per_line) * sharedImage->height;
    segment.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    segment.shmaddr = segment.shmid >= 0 ? static_cast<char*>(shmat(segment.shmid, nullptr, 0)) : nullptr;
    if (segment.shmaddr == reinterpret_cast<char*>(-1))
        segment.shmaddr = nullptr;
    bool attached = false;
    if (segment.shmaddr != nullptr) {
        sharedImage->data = segment.shmaddr;
        segment.readOnly = False;
        QueloX11ErrorTrap trap(display);
        attached = XShmAttach(display, &segment) && trap.sync() == 0;
    }
    // Marked for removal at once: the segment goes away with its last user,
    // even if this process does not end cleanly.
    if (segment.shmid >= 0)
        shmctl(segment.shmid, IPC_RMID, nullptr);
    if (!attached) {
        QueloLog(LOG_TYPE::WARNING, "Screen capture: cannot share a segment of %zu bytes with the X server", bytes);
        detachSegment();
        return false;
    }
    segmentAttached = true;
    return true;
}

void QueloScreenCaptureX11::detachSegment()
{
    if (sharedImage == nullptr)
        return;
    if (segmentAttached) {
        QueloX11ErrorTrap trap(display);
        XShmDetach(display, &segment);
        trap.sync();
    }
    if (segment.shmaddr != nullptr)
        shmdt(segment.shmaddr);
    // The pixels are the segment's, not Xlib's to free.
    sharedImage->data = nullptr;
    XDestroyImage(sharedImage);
    sharedImage = nullptr;
    segment = XShmSegmentInfo{};
    segmentAttached = false;
}

bool QueloScreenCaptureX11::encode(XImage* picture, QueloScreenshotImage& image,
                                   const QueloPngEncoder::Settings& settings)
{
    QueloPixelRowsX11 rows(picture);
    bool encoded = QueloPngEncoder::encodeRgb(
        static_cast<unsigned>(picture->width), static_cast<unsigned>(picture->height),
        [&rows](unsigned y, unsigned char* rgb) { rows.fillRow(y, rgb); }, image.png, settings);
    image.width = encoded ? static_cast<unsigned>(picture->width) : 0;
    image.height = encoded ? static_cast<unsigned>(picture->height) : 0;
    return encoded;
}
