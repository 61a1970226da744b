#pragma once

#include <string>
#include <vector>

// Until the overlays draw, their entry points and the sketch forwarders only
// write down what they were asked to do. Tests read these records; the
// drawing code keeps writing them, so those tests go on passing.
struct OverlayCall {
    std::string name;                // e.g. "Overlay::ShowOverlay"
    std::vector<long long> numbers;  // the call's numeric arguments, in order
    std::string text;                // its bytes or text argument, if any
};

namespace OverlayRecording {

void record(const std::string& name, std::vector<long long> numbers, const std::string& text = "");
// Every call since the last clear(), oldest first.
std::vector<OverlayCall> calls();
// Only the calls of one name.
std::vector<OverlayCall> callsNamed(const std::string& name);
void clear();

} // namespace OverlayRecording
