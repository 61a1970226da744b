#pragma once

#include "QueloSDK.h"
#include "QueloSDKPlugin3DExtern.h"

#include <atomic>
#include <memory>
#include <string>

class QueloSDKPlugin3DPrivate;

// The SDK side of the 3D plug-in interface behind a QueloSDKHandle: each
// operation calls the host's C callback with the host's pointer first. The
// pointer and the callbacks may be set from any thread at any time.
class QueloSDKPlugin3DImpl {
public:
    using ActionPhase = QueloSDKPlugin3DExtern::ActionPhase;
    using ViewportViewType = QueloSDKPlugin3DExtern::ViewportViewType;

    QueloSDKPlugin3DImpl();
    ~QueloSDKPlugin3DImpl();

    QueloSDKPlugin3DImpl(const QueloSDKPlugin3DImpl&) = delete;
    QueloSDKPlugin3DImpl& operator=(const QueloSDKPlugin3DImpl&) = delete;

    QueloSDKPlugin3DPrivate& privatePart() { return *privatePart_; }
    // Releases the instance: at once, or after the callback that the calling
    // thread is running when it releases from inside one.
    static void release(QueloSDKPlugin3DImpl* impl);

    void connectedToQueloConnect(const std::string& text);
    bool handlePan(float dx, float dy);
    bool handlePan2(float dx, float dy, ActionPhase phase, unsigned timestamp);
    bool handleZoom(float scale);
    bool handleZoom2(float scale, ActionPhase phase, unsigned timestamp);
    bool handleOrbit(float dx, float dy);
    bool handleOrbit2(float dx, float dy, ActionPhase phase, unsigned timestamp);
    bool handleScreenshot(void* request, unsigned width, unsigned height, unsigned quality);
    bool provideViewportDimentions(unsigned& x, unsigned& y, unsigned& width, unsigned& height);
    bool handleMenuOperation(unsigned id, const std::string& command, const std::string& command2);
    bool handleViewportSwitch(ViewportViewType view, bool flag);
    bool handleActionItem(const std::string& domain, const std::string& actionCode);

    std::atomic<void*> cbHandle { nullptr };
    std::atomic<QueloSDK3DImpl_CB_handlePan> cb_handlePan { nullptr };
    std::atomic<QueloSDK3DImpl_CB_handlePan2> cb_handlePan2 { nullptr };
    std::atomic<QueloSDK3DImpl_CB_handleZoom> cb_handleZoom { nullptr };
    std::atomic<QueloSDK3DImpl_CB_handleZoom2> cb_handleZoom2 { nullptr };
    std::atomic<QueloSDK3DImpl_CB_handleOrbit> cb_handleOrbit { nullptr };
    std::atomic<QueloSDK3DImpl_CB_handleOrbit2> cb_handleOrbit2 { nullptr };
    std::atomic<QueloSDK3DImpl_CB_handleScreenshot> cb_handleScreenshot { nullptr };
    std::atomic<QueloSDK3DImpl_CB_provideViewportDimentions> cb_provideViewportDimentions { nullptr };
    std::atomic<QueloSDK3DImpl_CB_handleMenuOperation> cb_handleMenuOperation { nullptr };
    std::atomic<QueloSDK3DImpl_CB_handleViewportSwitch> cb_handleViewportSwitch { nullptr };
    std::atomic<QueloSDK3DImpl_CB_handleActionItem> cb_handleActionItem { nullptr };

private:
    template <typename Callback, typename... Arguments>
    bool forward(const std::atomic<Callback>& slot, bool otherwise, Arguments... arguments);

    std::unique_ptr<QueloSDKPlugin3DPrivate> privatePart_;
};

// The process-wide printf-style trace function of QueloSDK; printf at first.
extern int (*QueloSDKTrace)(const char* format, ...);
