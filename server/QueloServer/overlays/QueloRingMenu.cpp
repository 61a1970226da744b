#include "QueloRingMenu.h"

#include "QueloLogThread.h"
#include "RingOverlayImage.h"

static_assert(QueloRingMenu::kMaxImageFileBytes >
                  8ULL * RingOverlayImage::kMaxSide * RingOverlayImage::kMaxSide,
              "a largest picture's file fits");

namespace {
// Pixels as the reader decodes them, four bytes each.
const long long kLargestDecodedBytes = 4LL * RingOverlayImage::kMaxSide * RingOverlayImage::kMaxSide;
} // namespace

QueloRingMenu::~QueloRingMenu()
{
    std::lock_guard<std::recursive_mutex> guard(lock);
    RingOverlay::ShowOverlay(nullptr);
    for (auto& [name, images] : sets) {
        for (RingOverlay::ImageHandle image : images)
            release(image);
    }
    sets.clear();
}

bool QueloRingMenu::clearActionSet(const std::string& setName)
{
    std::lock_guard<std::recursive_mutex> guard(lock);
    auto found = sets.find(setName);
    if (found == sets.end())
        return true;
    for (RingOverlay::ImageHandle image : found->second)
        release(image);
    found->second.clear();
    return true;
}

bool QueloRingMenu::storeOverlayImage(const std::string& setName, const char* bytes, unsigned long length)
{
    std::lock_guard<std::recursive_mutex> guard(lock);
    RingOverlay::ImageHandle image = RingOverlay::CreateImageHandle(bytes, length);
    countDecoded(image, length);
    if (image != nullptr) {
        if (imageBytes + image->memoryBytes() <= kImageBudgetBytes) {
            imageBytes += image->memoryBytes();
            sets[setName].push_back(image);
        } else {
            QueloLog(LOG_TYPE::WARNING, "storeOverlayImage: %s refused, the tablet's images take too much memory",
                     setName.c_str());
            RingOverlay::DeleteImageHandle(image);
        }
    }
    QueloLog(LOG_TYPE::DEBUG, "storeOverlayImage: %s (%d)", setName.c_str(), static_cast<int>(length));
    return true;
}

bool QueloRingMenu::showOverlayImage(const std::string& setName, int index)
{
    std::lock_guard<std::recursive_mutex> guard(lock);
    auto found = sets.find(setName);
    if (found == sets.end() || index < 0 || static_cast<size_t>(index) >= found->second.size())
        return false;
    RingOverlay::ShowOverlay(found->second[static_cast<size_t>(index)]);
    return true;
}

void QueloRingMenu::release(RingOverlay::ImageHandle image)
{
    imageBytes -= image->memoryBytes();
    RingOverlay::DeleteImageHandle(image);
}

// A reader may decode a whole picture before it finds the bytes bad.
void QueloRingMenu::countDecoded(RingOverlay::ImageHandle image, unsigned long length)
{
    if (image != nullptr)
        decoded += image->image().sizeInBytes();
    else if (length > 0)
        decoded += kLargestDecodedBytes;
}

long long QueloRingMenu::decodedBytes()
{
    std::lock_guard<std::recursive_mutex> guard(lock);
    return decoded;
}

bool QueloRingMenu::hideOverlayImage()
{
    RingOverlay::ShowOverlay(nullptr);
    return true;
}
