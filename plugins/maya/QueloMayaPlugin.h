#pragma once

#include "QueloSDKPlugin3DExtern.h"

#include <string>

// The Maya plug-in's one object: turns the tablet's gestures, menu choices,
// view switches, action items and screenshot requests into MEL commands.
// Everything runs on Maya's main thread.
class QueloMayaPlugin final : public QueloSDKPlugin3D {
public:
    bool handlePan(float dx, float dy) override;
    bool handleZoom(float scale) override;
    bool handleOrbit(float dx, float dy) override;
    bool handleScreenshot(void* request, unsigned width, unsigned height, unsigned quality) override;
    bool provideViewportDimentions(unsigned& x, unsigned& y, unsigned& width, unsigned& height) override;
    bool handleMenuOperation(unsigned id, std::string command, std::string command2) override;
    bool handleViewportSwitch(ViewportViewType view, bool flag) override;
    bool handleActionItem(std::string domain, std::string actionCode) override;

    // The items of the default set as JSON.
    std::string CreateDefaultMenuString();
    // Delivers the sixteen default items.
    void SendDefaultItemList();

    // Bound functions the entry points call without a wrapper.
    void setExecutionThreadToCaller();
    void setWillHandleScreenshots();
    void startPlugin();

    std::string mayaDomain = "maya";
    std::string systemDomain = "system";
};
