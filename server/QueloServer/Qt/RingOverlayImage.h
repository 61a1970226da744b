#pragma once

#include <QImage>

#include <atomic>
#include <string>

// The image handle of the action-item overlay: a decoded picture shared by
// reference count between a tablet's store and the displays on their way to
// the GUI thread, with the bytes it came from for the overlay records. Any
// thread.
struct RingOverlayImage {
    // Pictures come from tablets: larger sides are refused before decoding.
    static constexpr int kMaxSide = 2048;

    // One reference for the caller; null when the bytes are no picture that
    // the image reader knows, or a larger one.
    static RingOverlayImage* decode(const char* bytes, unsigned long length);

    void retain();
    // Deletes the picture with its last reference.
    void release();

    const QImage& image() const { return image_; }
    const std::string& source() const { return source_; }
    // What the picture holds in memory, decoded and encoded.
    long long memoryBytes() const { return image_.sizeInBytes() + static_cast<long long>(source_.size()); }

    RingOverlayImage(const RingOverlayImage&) = delete;
    RingOverlayImage& operator=(const RingOverlayImage&) = delete;

private:
    RingOverlayImage(QImage image, std::string source);
    ~RingOverlayImage() = default;

    std::atomic<int> references{1};
    QImage image_;
    std::string source_;
};
