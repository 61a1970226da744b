// The seam through which tests see what the overlays were asked to do. Without
// an installed recorder every entry point returns after one atomic load.
#include "OverlayRecording.h"

#include <atomic>

namespace {

std::mutex& installLock()
{
    static std::mutex lock;
    return lock;
}

OverlayRecorder* installed = nullptr;          // guarded by installLock()
std::atomic<bool> anyInstalled{false};

// Runs work with the installed recorder, under the install lock so the
// recorder cannot go meanwhile.
template <class Work> void withRecorder(Work work)
{
    if (!anyInstalled.load(std::memory_order_acquire))
        return;
    std::lock_guard<std::mutex> guard(installLock());
    if (installed != nullptr)
        work(*installed);
}

} // namespace

OverlayRecorder::OverlayRecorder()
{
    std::lock_guard<std::mutex> guard(installLock());
    previous = installed;
    installed = this;
    anyInstalled.store(true, std::memory_order_release);
}

OverlayRecorder::~OverlayRecorder()
{
    std::lock_guard<std::mutex> guard(installLock());
    if (installed == this)
        installed = previous;
    anyInstalled.store(installed != nullptr, std::memory_order_release);
}

std::vector<OverlayCall> OverlayRecorder::calls()
{
    std::lock_guard<std::mutex> guard(lock);
    return list;
}

std::vector<OverlayCall> OverlayRecorder::callsNamed(const std::string& name)
{
    std::vector<OverlayCall> matching;
    for (OverlayCall& call : calls()) {
        if (call.name == name)
            matching.push_back(std::move(call));
    }
    return matching;
}

void OverlayRecorder::clear()
{
    std::lock_guard<std::mutex> guard(lock);
    list.clear();
}

void OverlayRecorder::add(OverlayCall call)
{
    std::lock_guard<std::mutex> guard(lock);
    list.push_back(std::move(call));
}

void OverlayRecorder::imageMade(const void* image, std::string_view bytes)
{
    std::lock_guard<std::mutex> guard(lock);
    // A handle made at the address of a released one replaces its entry.
    imageBytes[image] = std::string(bytes);
}

void OverlayRecorder::imageShown(const char* name, const void* image)
{
    std::lock_guard<std::mutex> guard(lock);
    if (image == nullptr) {
        list.push_back(OverlayCall{name, {0}, std::string()});
        return;
    }
    auto found = imageBytes.find(image);
    list.push_back(OverlayCall{name, {1}, found == imageBytes.end() ? std::string() : found->second});
}

void OverlayRecording::record(const char* name, std::initializer_list<long long> numbers, std::string_view text)
{
    withRecorder([&](OverlayRecorder& recorder) {
        recorder.add(OverlayCall{name, std::vector<long long>(numbers), std::string(text)});
    });
}

void OverlayRecording::recordImageMade(const void* image, std::string_view bytes)
{
    if (image == nullptr)
        return;
    withRecorder([&](OverlayRecorder& recorder) { recorder.imageMade(image, bytes); });
}

void OverlayRecording::recordImageShown(const char* name, const void* image)
{
    withRecorder([&](OverlayRecorder& recorder) { recorder.imageShown(name, image); });
}
