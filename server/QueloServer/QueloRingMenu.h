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
    // Memory the images of one tablet may take; an image past it is refused
    // like bytes that are no image.
    static constexpr long long kImageBudgetBytes = 64LL * 1024 * 1024;

    QueloRingMenu() = default;
    // Fades the image overlay out and releases every image.
    ~QueloRingMenu();
    QueloRingMenu(const QueloRingMenu&) = delete;
    QueloRingMenu& operator=(const QueloRingMenu&) = delete;

    // Releases the set's images; the set stays known, empty.
    bool clearActionSet(const std::string& setName);
    // Appends the decoded image; bytes that are no image, or an image past
    // the budget, store nothing.
    bool storeOverlayImage(const std::string& setName, const char* bytes, unsigned long length);
    // Shows the set's image at index; false, changing nothing, for an unknown
    // set or an index outside it.
    bool showOverlayImage(const std::string& setName, int index);
    bool hideOverlayImage();

private:
    void release(RingOverlay::ImageHandle image);

    std::recursive_mutex lock;
    long long imageBytes = 0;
    std::map<std::string, std::vector<RingOverlay::ImageHandle>> sets;
};
