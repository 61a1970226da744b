#include "QueloAuthenticationCodeWindow.h"

QueloAuthenticationCodeWindow::QueloAuthenticationCodeWindow(
    const std::string& deviceName, const std::string& code, const std::atomic<bool>* stopFlag)
    : QueloWindowImplQt(kResourceId, nullptr, stopFlag)
{
    SetText(kDeviceNameText, deviceName, 20, 0);
    SetText(-1, "Please enter the following authentication code on " + deviceName + ".", 14, 0);
    SetText(kCodeText, code, 21, 700);
    SetIcon(kIconImage, 161);
}
