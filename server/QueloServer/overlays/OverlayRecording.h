#pragma once

#include <initializer_list>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

// One call of an overlay entry point or a sketch forwarder.
struct OverlayCall {
    std::string name;                // e.g. "Overlay::ShowOverlay"
    std::vector<long long> numbers;  // the call's numeric arguments, in order
    std::string text;                // its bytes or text argument, if any
};

// Writes down what the overlays' entry points and the sketch forwarders are
// asked to do, from its construction to its destruction. Tests install one;
// the program installs none, and then nothing is copied or kept. The newest
// recorder takes the calls until it goes, then the one before it again.
class OverlayRecorder {
public:
    OverlayRecorder();
    ~OverlayRecorder();
    OverlayRecorder(const OverlayRecorder&) = delete;
    OverlayRecorder& operator=(const OverlayRecorder&) = delete;

    // Every call since the last clear(), oldest first.
    std::vector<OverlayCall> calls();
    // Only the calls of one name.
    std::vector<OverlayCall> callsNamed(const std::string& name);
    void clear();

    void add(OverlayCall call);
    // Image displays are written down with the bytes the image was made of.
    void imageMade(const void* image, std::string_view bytes);
    void imageShown(const char* name, const void* image);

private:
    std::mutex lock;
    std::vector<OverlayCall> list;
    std::map<const void*, std::string> imageBytes;
    OverlayRecorder* previous = nullptr;
};

// What the product calls; each does nothing while no recorder is installed.
namespace OverlayRecording {

void record(const char* name, std::initializer_list<long long> numbers, std::string_view text = {});
void recordImageMade(const void* image, std::string_view bytes);
// A null image is a hiding: numbers {0}; an image: {1} and its bytes.
void recordImageShown(const char* name, const void* image);

} // namespace OverlayRecording
