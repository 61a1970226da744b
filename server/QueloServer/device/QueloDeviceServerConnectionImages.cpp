// The images that a tablet delivers for its ring menus: each is inflated no
// further than a picture can be large, and one delivery costs at most the
// tablet's image budget, however many images it carries.
#include "QueloDeviceServerConnection.h"

#include "QueloLogThread.h"
#include "QueloPBFile.h"

#include <algorithm>

namespace {

// What inflating the image cost: the bytes it gave, or, refused, as many as
// the inflater may have worked through before it gave up.
long long inflatedBytes(const QueloMessages::FileResponseMessage& image, QueloPBFile& file)
{
    if (image.fileencoding() != QueloMessages::FileEncodingZlib)
        return 0;
    if (file.isValid())
        return static_cast<long long>(file.size());
    return static_cast<long long>(std::min<unsigned long long>(image.filesize(), QueloRingMenu::kMaxImageFileBytes));
}

} // namespace

// The images of one set replace what the tablet sent for it before; they are
// shown while the tablet's ring menu picks among them.
void QueloDeviceServerConnection::_storeActionSetImages(const QueloMessages::ActionItemActivityMessage& message)
{
    const std::string& setName = message.actionsetuuid();
    _ring_menu.clearActionSet(setName);
    const long long decodedBefore = _ring_menu.decodedBytes();
    long long inflated = 0;
    const int count = message.activityimages_size();
    for (int index = 0; index < count; ++index) {
        if (inflated + _ring_menu.decodedBytes() - decodedBefore >= QueloRingMenu::kImageBudgetBytes) {
            QueloLog(LOG_TYPE::WARNING, "Skipped %d of %d images of set \"%s\": they cost more than a tablet's image budget",
                     count - index, count, setName.c_str());
            return;
        }
        const QueloMessages::FileResponseMessage& image = message.activityimages(index);
        QueloPBFile file(image, QueloRingMenu::kMaxImageFileBytes);
        inflated += inflatedBytes(image, file);
        char* bytes = file.bytes();
        if (bytes != nullptr)
            _ring_menu.storeOverlayImage(setName, bytes, static_cast<unsigned long>(file.size()));
    }
}
