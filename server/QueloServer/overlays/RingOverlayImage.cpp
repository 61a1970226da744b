#include "RingOverlayImage.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>

#include <limits>

namespace {

// Megabytes the reader may allocate for one picture: a largest one at four
// bytes a pixel, in case a format reports no size before decoding.
const int kAllocationLimitMegabytes = RingOverlayImage::kMaxSide * RingOverlayImage::kMaxSide * 4 / (1024 * 1024) + 1;

} // namespace

RingOverlayImage::RingOverlayImage(QImage image)
    : image_(std::move(image))
{
}

RingOverlayImage* RingOverlayImage::decode(const char* bytes, unsigned long length)
{
    if (bytes == nullptr || length == 0 || length > static_cast<unsigned long>(std::numeric_limits<int>::max()))
        return nullptr;
    QByteArray data = QByteArray::fromRawData(bytes, static_cast<qsizetype>(length));
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAllocationLimit(kAllocationLimitMegabytes);
    QSize size = reader.size();
    if (!size.isValid() || size.width() > kMaxSide || size.height() > kMaxSide)
        return nullptr;
    QImage image = reader.read();
    if (image.isNull() || image.width() > kMaxSide || image.height() > kMaxSide)
        return nullptr;
    return new RingOverlayImage(std::move(image));
}

void RingOverlayImage::retain()
{
    references.fetch_add(1, std::memory_order_relaxed);
}

void RingOverlayImage::release()
{
    if (references.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete this;
}
