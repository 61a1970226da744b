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
    // The most bytes one image's file may take: a largest picture (2048
    // pixels a side) stored raw at eight bytes a pixel, with room for headers.
    static constexpr unsigned long long kMaxImageFileBytes = 2048ULL * 2048 * 8 + (1ULL << 20);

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
    // Bytes of pixels decoded so far, kept or not; bytes that gave no picture
    // count as much as the largest one. Deliveries of images are held to a
    // budget by it.
    long long decodedBytes();

private:
    void release(RingOverlay::ImageHandle image);
    void countDecoded(RingOverlay::ImageHandle image, unsigned long length);

    std::recursive_mutex lock;
    long long imageBytes = 0;
    long long decoded = 0;
    std::map<std::string, std::vector<RingOverlay::ImageHandle>> sets;
};
