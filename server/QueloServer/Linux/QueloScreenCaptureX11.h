#pragma once

#include "Linux/QueloPngEncoder.h"
#include "QueloServerPluginSystemInputCapture.h"

#include <X11/Xlib.h>
#include <X11/extensions/XShm.h>

// Captures the root window, that is every display of the X screen, through a
// display connection of its own: with the shared-memory extension when the
// server offers it (the segment is kept for the next capture of the same
// size), with plain XGetImage otherwise or when shared memory fails.
class QueloScreenCaptureX11 : public QueloServerPluginSystemInputCapture {
public:
    enum class Method { SharedMemory, GetImage };

    // Opens the display that DISPLAY names; without it every capture fails.
    explicit QueloScreenCaptureX11(Method preferred = Method::SharedMemory);
    ~QueloScreenCaptureX11() override;

    QueloScreenCaptureX11(const QueloScreenCaptureX11&) = delete;
    QueloScreenCaptureX11& operator=(const QueloScreenCaptureX11&) = delete;

    bool captureScreen(QueloScreenshotImage& image) override;
    // The same with other PNG settings (for measurements).
    bool captureScreen(QueloScreenshotImage& image, const QueloPngEncoder::Settings& settings);

    bool usesSharedMemory() const { return useSharedMemory; }

private:
    // The picture of the root window, owned by this object or by the caller.
    XImage* grab(unsigned width, unsigned height);
    XImage* grabShared();
    bool segmentFits(unsigned width, unsigned height) const;
    XImage* grabPlain(unsigned width, unsigned height);
    bool attachSegment(unsigned width, unsigned height);
    void detachSegment();
    static bool encode(XImage* picture, QueloScreenshotImage& image, const QueloPngEncoder::Settings& settings);

    Display* display = nullptr;
    bool useSharedMemory = false;
    XShmSegmentInfo segment{};
    XImage* sharedImage = nullptr;
    bool segmentAttached = false;
};
