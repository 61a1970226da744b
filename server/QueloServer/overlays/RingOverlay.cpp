// The action-item overlay's entry points: images are decoded on the calling
// thread, displays go to the GUI thread. Only the latest display matters, so
// calls made while the GUI thread is busy collapse into one pass there, and
// the pictures they replaced are let go at once.
#include "RingOverlay.h"

#include "MenuObject.h"
#include "OverlayRecording.h"
#include "QLOverlayWindowController.h"
#include "QueloGuiThread.h"
#include "RingOverlayImage.h"

#include <memory>
#include <mutex>

namespace {

using HeldImage = std::shared_ptr<RingOverlayImage>;

// What waits for the GUI thread: the latest display (a null picture hides),
// present while hasDisplay is set; one pass is on its way while posted is set.
struct PendingImageWork {
    std::mutex lock;
    HeldImage image;
    bool hasDisplay = false;
    bool posted = false;
};

PendingImageWork& pending()
{
    static auto* work = new PendingImageWork;
    return *work;
}

// The action-item overlay has no menu labels; its own document stays empty.
QLOverlayWindowController& imageController()
{
    static auto* document = new MenuObject;
    static auto* lock = new std::mutex;
    static auto* controller = new QLOverlayWindowController(*document, *lock);
    return *controller;
}

void runPending()
{
    HeldImage image;
    bool hasDisplay = false;
    {
        std::lock_guard<std::mutex> guard(pending().lock);
        image.swap(pending().image);
        hasDisplay = pending().hasDisplay;
        pending().hasDisplay = false;
        pending().posted = false;
    }
    if (hasDisplay)
        imageController().ShowOverlayImage(image ? image->image() : QImage());
}

// The display's own reference, until the window has the picture, also when
// it never runs.
HeldImage hold(RingOverlay::ImageHandle image)
{
    if (image == nullptr)
        return HeldImage();
    image->retain();
    return HeldImage(image, [](RingOverlayImage* picture) { picture->release(); });
}

} // namespace

void RingOverlay::ShowOverlay(ImageHandle image)
{
    OverlayRecording::recordImageShown("RingOverlay::ShowOverlay", image);
    HeldImage replaced;
    HeldImage held = hold(image);
    std::lock_guard<std::mutex> guard(pending().lock);
    // The replaced picture goes after the lock: its last release frees it.
    replaced.swap(pending().image);
    pending().image = std::move(held);
    pending().hasDisplay = true;
    if (pending().posted)
        return;
    pending().posted = QueloGuiThread::post(runPending);
    if (!pending().posted) {
        // No GUI thread to show it: nothing is kept for one.
        held.swap(pending().image);
        pending().hasDisplay = false;
    }
}

RingOverlay::ImageHandle RingOverlay::CreateImageHandle(const char* bytes, unsigned long length)
{
    ImageHandle image = RingOverlayImage::decode(bytes, length);
    if (image != nullptr)
        OverlayRecording::recordImageMade(image, std::string_view(bytes, length));
    return image;
}

void RingOverlay::DeleteImageHandle(ImageHandle image)
{
    if (image != nullptr)
        image->release();
}
