#pragma once

// A decoded image; opaque outside the overlay code.
struct RingOverlayImage;

// The action-item image overlay. Any thread may call these.
namespace RingOverlay {

using ImageHandle = RingOverlayImage*;

// Shows the image; null fades the overlay out. The caller may release its
// handle as soon as this returns.
void ShowOverlay(ImageHandle image);
// A new handle the caller releases with DeleteImageHandle; null when the
// bytes are no image.
ImageHandle CreateImageHandle(const char* bytes, unsigned long length);
// A null handle is ignored.
void DeleteImageHandle(ImageHandle image);

} // namespace RingOverlay
