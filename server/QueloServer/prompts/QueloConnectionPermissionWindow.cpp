#include "QueloConnectionPermissionWindow.h"

#include "QueloLogThread.h"

QueloConnectionPermissionWindow::QueloConnectionPermissionWindow(
    const std::string& deviceName, const std::atomic<bool>* stopFlag)
    : QueloWindowImplQt(kResourceId, nullptr, stopFlag)
{
    choice = kNoChoice;
    SetText(kDeviceNameText, deviceName, 20, 0);
    SetText(-1, "Please choose to allow or deny the connection request from " + deviceName + ".", 14, 0);
    SetIcon(kIconImage, 160);
}

QueloConnectionPermissionWindow::~QueloConnectionPermissionWindow() { stopClicks(); }

void QueloConnectionPermissionWindow::onClick(int controlId, int /*notification*/)
{
    switch (controlId) {
    case kAllowButton:
        QueloLog(LOG_TYPE::INFO, "Allow");
        choice = kAllow;
        break;
    case kAllowAlwaysButton:
        QueloLog(LOG_TYPE::INFO, "Allow Always");
        choice = kAllowAlways;
        break;
    case kDenyButton:
        QueloLog(LOG_TYPE::INFO, "Deny");
        choice = kDeny;
        break;
    default:
        return;
    }
    Hide();
}
