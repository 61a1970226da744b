#pragma once

#include "QueloWindowImplQt.h"

#include <atomic>
#include <cstdint>
#include <string>

// The allow/deny prompt for a tablet the server does not remember. The
// connection thread shows it without waiting and polls choice; a click sets
// choice and hides the window. Closing the window counts as Deny.
class QueloConnectionPermissionWindow : public QueloWindowImplQt {
public:
    static constexpr int kResourceId = 142;
    static constexpr int kAllowButton = 1021;
    static constexpr int kAllowAlwaysButton = 1022;
    static constexpr int kDenyButton = 1023;
    static constexpr int kDeviceNameText = 1025;
    static constexpr int kIconImage = 1040;

    static constexpr int32_t kNoChoice = -1;
    static constexpr int32_t kDeny = 0;
    static constexpr int32_t kAllow = 1;
    static constexpr int32_t kAllowAlways = 2;

    explicit QueloConnectionPermissionWindow(
        const std::string& deviceName, const std::atomic<bool>* stopFlag = nullptr);
    ~QueloConnectionPermissionWindow() override;

    void onClick(int controlId, int notification) override;

    // Written on the GUI thread, read by the connection thread.
    std::atomic<int32_t> choice { kNoChoice };
};
