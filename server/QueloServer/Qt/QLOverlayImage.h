#pragma once

#include <QImage>

#include <atomic>

// A decoded action-item picture shared by reference count between the
// tablet's store and the displays on their way to the GUI thread. Any thread.
class QLOverlayImage {
public:
    // Pictures come from tablets: larger sides are refused before decoding.
    static constexpr int kMaxSide = 2048;

    // One reference for the caller; null when the bytes are no picture that
    // the image reader knows, or a larger one.
    static QLOverlayImage* decode(const char* bytes, unsigned long length);

    void retain();
    // Deletes the picture with its last reference.
    void release();

    const QImage& image() const { return image_; }
    long long decodedBytes() const { return image_.sizeInBytes(); }

private:
    explicit QLOverlayImage(QImage image);

    std::atomic<int> references{1};
    QImage image_;
};
