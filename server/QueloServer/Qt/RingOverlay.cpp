// The action-item overlay's entry points: images are decoded on the calling
// thread, displays go to the GUI thread in the order of the calls.
#include "RingOverlay.h"

#include "MenuObject.h"
#include "OverlayRecording.h"
#include "QLOverlayWindowController.h"
#include "QueloGuiThread.h"
#include "RingOverlayImage.h"

#include <memory>

namespace {

// The action-item overlay has no menu labels; its own document stays empty.
QLOverlayWindowController& imageController()
{
    static auto* document = new MenuObject;
    static auto* lock = new std::mutex;
    static auto* controller = new QLOverlayWindowController(*document, *lock);
    return *controller;
}

} // namespace

void RingOverlay::ShowOverlay(ImageHandle image)
{
    OverlayRecording::record("RingOverlay::ShowOverlay", {image != nullptr ? 1 : 0},
                             image != nullptr ? image->source() : std::string());
    // The display holds its own reference until the window has the picture,
    // also when it never runs.
    std::shared_ptr<RingOverlayImage> held;
    if (image != nullptr) {
        image->retain();
        held.reset(image, [](RingOverlayImage* picture) { picture->release(); });
    }
    QueloGuiThread::post([held] { imageController().ShowOverlayImage(held ? held->image() : QImage()); });
}

RingOverlay::ImageHandle RingOverlay::CreateImageHandle(const char* bytes, unsigned long length)
{
    return RingOverlayImage::decode(bytes, length);
}

void RingOverlay::DeleteImageHandle(ImageHandle image)
{
    if (image != nullptr)
        image->release();
}
