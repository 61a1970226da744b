// What the overlays' entry points and the sketch forwarders were asked to do,
// written down for the tests (OverlayRecording.h) besides being done.
#include "OverlayRecording.h"

#include <mutex>
#include <string>

namespace {

std::mutex& recordLock()
{
    static std::mutex lock;
    return lock;
}

std::vector<OverlayCall>& recorded()
{
    static std::vector<OverlayCall> list;
    return list;
}

} // namespace

void OverlayRecording::record(const std::string& name, std::vector<long long> numbers, const std::string& text)
{
    std::lock_guard<std::mutex> guard(recordLock());
    recorded().push_back(OverlayCall{name, std::move(numbers), text});
}

std::vector<OverlayCall> OverlayRecording::calls()
{
    std::lock_guard<std::mutex> guard(recordLock());
    return recorded();
}

std::vector<OverlayCall> OverlayRecording::callsNamed(const std::string& name)
{
    std::vector<OverlayCall> matching;
    for (OverlayCall& call : calls()) {
        if (call.name == name)
            matching.push_back(std::move(call));
    }
    return matching;
}

void OverlayRecording::clear()
{
    std::lock_guard<std::mutex> guard(recordLock());
    recorded().clear();
}
