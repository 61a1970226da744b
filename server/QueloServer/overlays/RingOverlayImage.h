#pragma once

#include <QImage>

#include <atomic>

// The image handle of the action-item overlay: a decoded picture shared by
// reference count between a tablet's store and the displays on their way to
// the GUI thread. Any thread.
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
    // What the picture holds in memory.
    long long memoryBytes() const { return image_.sizeInBytes(); }

    RingOverlayImage(const RingOverlayImage&) = delete;
    RingOverlayImage& operator=(const RingOverlayImage&) = delete;

private:
    explicit RingOverlayImage(QImage image);
    ~RingOverlayImage() = default;

    std::atomic<int> references{1};
    QImage image_;
};
