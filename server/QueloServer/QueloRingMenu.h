#pragma once

#include "RingOverlay.h"

#include <map>
#include <mutex>
#include <string>
#include <vector>

// One tablet's action-item images, by set, in the order the tablet sent
// them. Each tablet connection owns one; any thread may call it.
class QueloRingMenu {
public:
    QueloRingMenu() = default;
    // Fades the image overlay out and releases every image.
    ~QueloRingMenu();
    QueloRingMenu(const QueloRingMenu&) = delete;
    QueloRingMenu& operator=(const QueloRingMenu&) = delete;

    // Releases the set's images; the set stays known, empty.
    bool clearActionSet(const std::string& setName);
    // Appends the decoded image; bytes that are no image store nothing.
    bool storeOverlayImage(const std::string& setName, const char* bytes, unsigned long length);
    // Shows the set's image at index; false, changing nothing, for an unknown
    // set or an index outside it.
    bool showOverlayImage(const std::string& setName, int index);
    bool hideOverlayImage();

private:
    std::recursive_mutex lock;
    std::map<std::string, std::vector<RingOverlay::ImageHandle>> sets;
};
