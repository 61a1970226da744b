#pragma once

#include "QueloSDK.h"

#include <string>

// The host side of QueloSDK: finds and loads the library at run time, binds
// its C functions by name, constructs one SDK instance and turns each C
// callback back into a virtual call. Without the library every wrapper does
// nothing or answers false and no callback arrives. A host plug-in derives
// from QueloSDKPlugin3D and overrides what it handles.
class QueloSDKPlugin3DExtern {
public:
    enum ActionPhase : int {
        ActionPhaseContinue = 0,
        ActionPhaseStart = 1,
        ActionPhaseEnd = 2,
    };

    enum ViewportViewType : int {
        ViewportViewPerspective = 0,
        ViewportViewTop = 1,
        ViewportViewRightSide = 2,
        ViewportViewBottom = 3,
        ViewportViewLeftSide = 4,
        ViewportViewFront = 5,
        ViewportViewBack = 6,
        ViewportViewFit = 7,
    };

    QueloSDKPlugin3DExtern();
    // Not virtual: the object is never deleted through this type.
    ~QueloSDKPlugin3DExtern();

    QueloSDKPlugin3DExtern(const QueloSDKPlugin3DExtern&) = delete;
    QueloSDKPlugin3DExtern& operator=(const QueloSDKPlugin3DExtern&) = delete;

    // The operations QueloSDK calls on the execution thread; here slot 0 does
    // nothing and every other one answers false.
    virtual void connectedToQueloConnect(std::string text);
    virtual bool handlePan(float dx, float dy);
    virtual bool handlePan2(float dx, float dy, ActionPhase phase, unsigned timestamp);
    virtual bool handleZoom(float scale);
    virtual bool handleZoom2(float scale, ActionPhase phase, unsigned timestamp);
    virtual bool handleOrbit(float dx, float dy);
    virtual bool handleOrbit2(float dx, float dy, ActionPhase phase, unsigned timestamp);
    // True: the host keeps request and later passes it to deliverScreenshot2.
    virtual bool handleScreenshot(void* request, unsigned width, unsigned height, unsigned quality);
    virtual bool provideViewportDimentions(unsigned& x, unsigned& y, unsigned& width, unsigned& height);
    virtual bool handleMenuOperation(unsigned id, std::string command, std::string command2);
    virtual bool handleViewportSwitch(ViewportViewType view, bool flag);
    virtual bool handleActionItem(std::string domain, std::string actionCode);

    // Each calls the bound function with sdkHandle when the library is loaded
    // and the function was found; otherwise nothing happens (false).
    void setPluginName(std::string name);
    void registerMenuJSON(std::string json);
    bool deliverDefaultActionItemSet(std::string title, std::string description, std::string items, std::string domain);
    bool deliverActionItem(
        std::string title, std::string description, std::string actionCode, std::string domain, bool isDefault);
    bool deliverScreenshot2(
        void* request, std::string path, bool compressable, unsigned x, unsigned y, unsigned width, unsigned height);

protected:
    void* libraryHandle = nullptr;
    QueloSDKHandle sdkHandle = nullptr;
    // The bound functions, null when the library lacks them. Subclasses call
    // setExecutionThread, setWillHandleScreenshots and startPlugin directly,
    // after testing libraryHandle and the member.
    QueloSDK3DImpl_Construct_fn QueloSDK3DImpl_Construct = nullptr;
    QueloSDK3DImpl_Release_fn QueloSDK3DImpl_Release = nullptr;
    QueloSDK3DImpl_setExecutionThread_fn QueloSDK3DImpl_setExecutionThread = nullptr;
    QueloSDK3DImpl_setPluginName_fn QueloSDK3DImpl_setPluginName = nullptr;
    QueloSDK3DImpl_setWillHandleScreenshots_fn QueloSDK3DImpl_setWillHandleScreenshots = nullptr;
    QueloSDK3DImpl_registerMenuJSON_fn QueloSDK3DImpl_registerMenuJSON = nullptr;
    QueloSDK3DImpl_startPlugin_fn QueloSDK3DImpl_startPlugin = nullptr;
    QueloSDK3DImpl_deliverScreenshot_fn QueloSDK3DImpl_deliverScreenshot = nullptr;
    QueloSDK3DImpl_deliverScreenshot2_fn QueloSDK3DImpl_deliverScreenshot2 = nullptr;
    QueloSDK3DImpl_deliverDefaultActionItemSet_fn QueloSDK3DImpl_deliverDefaultActionItemSet = nullptr;
    QueloSDK3DImpl_deliverActionItem_fn QueloSDK3DImpl_deliverActionItem = nullptr;

    // Registered with cbHandle = this object; each answers false for a null
    // cbHandle and otherwise calls the virtual operation of the same name.
    static bool _cb_handlePan(void* cbHandle, float dx, float dy);
    static bool _cb_handlePan2(void* cbHandle, float dx, float dy, int phase, unsigned timestamp);
    static bool _cb_handleZoom(void* cbHandle, float scale);
    static bool _cb_handleZoom2(void* cbHandle, float scale, int phase, unsigned timestamp);
    static bool _cb_handleOrbit(void* cbHandle, float dx, float dy);
    static bool _cb_handleOrbit2(void* cbHandle, float dx, float dy, int phase, unsigned timestamp);
    static bool _cb_handleScreenshot(void* cbHandle, void* request, unsigned width, unsigned height, unsigned quality);
    static bool _cb_provideViewportDimentions(
        void* cbHandle, unsigned* x, unsigned* y, unsigned* width, unsigned* height);
    static bool _cb_handleMenuOperation(void* cbHandle, unsigned id, const char* command, size_t commandLength,
        const char* command2, size_t command2Length);
    static bool _cb_handleViewportSwitch(void* cbHandle, int view, bool flag);
    static bool _cb_handleActionItem(
        void* cbHandle, const char* domain, size_t domainLength, const char* actionCode, size_t actionCodeLength);
};

// The base a host plug-in derives from.
class QueloSDKPlugin3D : public QueloSDKPlugin3DExtern { };
