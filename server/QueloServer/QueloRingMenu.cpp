#include "QueloRingMenu.h"

#include "QueloLogThread.h"

QueloRingMenu::~QueloRingMenu()
{
    std::lock_guard<std::recursive_mutex> guard(lock);
    RingOverlay::ShowOverlay(nullptr);
    for (auto& [name, images] : sets) {
        for (RingOverlay::ImageHandle image : images)
            RingOverlay::DeleteImageHandle(image);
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
        RingOverlay::DeleteImageHandle(image);
    found->second.clear();
    return true;
}

bool QueloRingMenu::storeOverlayImage(const std::string& setName, const char* bytes, unsigned long length)
{
    std::lock_guard<std::recursive_mutex> guard(lock);
    if (RingOverlay::ImageHandle image = RingOverlay::CreateImageHandle(bytes, length))
        sets[setName].push_back(image);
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

bool QueloRingMenu::hideOverlayImage()
{
    RingOverlay::ShowOverlay(nullptr);
    return true;
}
