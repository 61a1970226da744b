#pragma once

#include "QueloWindowImplQt.h"

#include <atomic>
#include <string>

// Shows the screen code that the user types on the tablet being paired.
class QueloAuthenticationCodeWindow : public QueloWindowImplQt {
public:
    static constexpr int kResourceId = 143;
    static constexpr int kDeviceNameText = 1025;
    static constexpr int kCodeText = 1026;
    static constexpr int kIconImage = 1040;

    QueloAuthenticationCodeWindow(
        const std::string& deviceName, const std::string& code, const std::atomic<bool>* stopFlag = nullptr);
};
