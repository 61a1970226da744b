// The overlays' entry points as records: nothing is drawn yet, every call is
// written down for the tests (OverlayRecording.h).
#include "OverlayRecording.h"

#include "Overlay.h"
#include "RingOverlay.h"

#include <mutex>
#include <string>

// Until images are decoded, an image is the bytes it came from.
struct RingOverlayImage {
    std::string bytes;
};

namespace {

std::mutex& recordLock()
{
    static std::mutex lock;
    return lock;
}

std::vector<OverlayCall>& recorded()
{
    static std::vector<OverlayCall> list;
    return list;
}

} // namespace

void OverlayRecording::record(const std::string& name, std::vector<long long> numbers, const std::string& text)
{
    std::lock_guard<std::mutex> guard(recordLock());
    recorded().push_back(OverlayCall{name, std::move(numbers), text});
}

std::vector<OverlayCall> OverlayRecording::calls()
{
    std::lock_guard<std::mutex> guard(recordLock());
    return recorded();
}

std::vector<OverlayCall> OverlayRecording::callsNamed(const std::string& name)
{
    std::vector<OverlayCall> matching;
    for (OverlayCall& call : calls()) {
        if (call.name == name)
            matching.push_back(std::move(call));
    }
    return matching;
}

void OverlayRecording::clear()
{
    std::lock_guard<std::mutex> guard(recordLock());
    recorded().clear();
}

bool Overlay::loadMenuData(const char* bytes, unsigned long length)
{
    std::string text = bytes == nullptr ? std::string() : std::string(bytes, length);
    OverlayRecording::record("Overlay::loadMenuData", {static_cast<long long>(length)}, text);
    return bytes != nullptr && length > 0;
}

void Overlay::ShowOverlay(int finger, int node, int leaf, int state)
{
    OverlayRecording::record("Overlay::ShowOverlay", {finger, node, leaf, state});
}

void Overlay::setDimensions()
{
    OverlayRecording::record("Overlay::setDimensions", {});
}

void RingOverlay::ShowOverlay(ImageHandle image)
{
    OverlayRecording::record("RingOverlay::ShowOverlay", {image != nullptr ? 1 : 0},
                             image != nullptr ? image->bytes : std::string());
}

RingOverlay::ImageHandle RingOverlay::CreateImageHandle(const char* bytes, unsigned long length)
{
    if (bytes == nullptr || length == 0)
        return nullptr;
    return new RingOverlayImage{std::string(bytes, length)};
}

void RingOverlay::DeleteImageHandle(ImageHandle image)
{
    delete image;
}
