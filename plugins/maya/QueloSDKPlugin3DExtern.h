#pragma once

#include <cstddef>
#include <string>

// The host side of QueloSDK: finds the library at run time, binds its C
// functions and turns its callbacks into virtual calls. A host plug-in
// derives from QueloSDKPlugin3D and overrides what it handles.
typedef void* QueloSDKHandle;

class QueloSDKPlugin3DExtern {
public:
    enum ActionPhase : int { ActionPhaseContinue = 0, ActionPhaseStart = 1, ActionPhaseEnd = 2 };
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
    ~QueloSDKPlugin3DExtern();
    QueloSDKPlugin3DExtern(const QueloSDKPlugin3DExtern&) = delete;
    QueloSDKPlugin3DExtern& operator=(const QueloSDKPlugin3DExtern&) = delete;

    virtual void connectedToQueloConnect(std::string);
    virtual bool handlePan(float dx, float dy);
    virtual bool handlePan2(float dx, float dy, ActionPhase phase, unsigned timestamp);
    virtual bool handleZoom(float scale);
    virtual bool handleZoom2(float scale, ActionPhase phase, unsigned timestamp);
    virtual bool handleOrbit(float dx, float dy);
    virtual bool handleOrbit2(float dx, float dy, ActionPhase phase, unsigned timestamp);
    virtual bool handleScreenshot(void* request, unsigned width, unsigned height, unsigned quality);
    virtual bool provideViewportDimentions(unsigned& x, unsigned& y, unsigned& width, unsigned& height);
    virtual bool handleMenuOperation(unsigned id, std::string command, std::string command2);
    virtual bool handleViewportSwitch(ViewportViewType view, bool flag);
    virtual bool handleActionItem(std::string domain, std::string actionCode);

    void setPluginName(std::string name);
    void registerMenuJSON(std::string json);
    bool deliverDefaultActionItemSet(std::string title, std::string description, std::string items, std::string domain);
    bool deliverActionItem(std::string title, std::string description, std::string actionCode, std::string domain,
                           bool isDefault);
    bool deliverScreenshot2(void* request, std::string path, bool compressable, unsigned x, unsigned y,
                            unsigned width, unsigned height);

protected:
    void* libraryHandle;
    QueloSDKHandle sdkHandle;
    QueloSDKHandle (*QueloSDK3DImpl_Construct)();
    void (*QueloSDK3DImpl_Release)(QueloSDKHandle);
    void (*QueloSDK3DImpl_setExecutionThread)(QueloSDKHandle, void*);
    void (*QueloSDK3DImpl_setPluginName)(QueloSDKHandle, const char*, size_t);
    void (*QueloSDK3DImpl_setWillHandleScreenshots)(QueloSDKHandle);
    void (*QueloSDK3DImpl_registerMenuJSON)(QueloSDKHandle, const char*, size_t);
    bool (*QueloSDK3DImpl_startPlugin)(QueloSDKHandle);
    bool (*QueloSDK3DImpl_deliverScreenshot)(QueloSDKHandle, void*, const char*, size_t, bool);
    bool (*QueloSDK3DImpl_deliverScreenshot2)(QueloSDKHandle, void*, const char*, size_t, bool, unsigned, unsigned,
                                              unsigned, unsigned);
    bool (*QueloSDK3DImpl_deliverDefaultActionItemSet)(QueloSDKHandle, const char*, size_t, const char*, size_t,
                                                       const char*, size_t, const char*, size_t);
    bool (*QueloSDK3DImpl_deliverActionItem)(QueloSDKHandle, const char*, size_t, const char*, size_t, const char*,
                                             size_t, const char*, size_t, bool);

    static bool _cb_handlePan(void* object, float dx, float dy);
    static bool _cb_handlePan2(void* object, float dx, float dy, int phase, unsigned timestamp);
    static bool _cb_handleZoom(void* object, float scale);
    static bool _cb_handleZoom2(void* object, float scale, int phase, unsigned timestamp);
    static bool _cb_handleOrbit(void* object, float dx, float dy);
    static bool _cb_handleOrbit2(void* object, float dx, float dy, int phase, unsigned timestamp);
    static bool _cb_handleScreenshot(void* object, void* request, unsigned width, unsigned height, unsigned quality);
    static bool _cb_provideViewportDimentions(void* object, unsigned* x, unsigned* y, unsigned* width,
                                              unsigned* height);
    static bool _cb_handleMenuOperation(void* object, unsigned id, const char* command, size_t commandLength,
                                        const char* command2, size_t command2Length);
    static bool _cb_handleViewportSwitch(void* object, int view, bool flag);
    static bool _cb_handleActionItem(void* object, const char* domain, size_t domainLength, const char* actionCode,
                                     size_t actionCodeLength);
};

class QueloSDKPlugin3D : public QueloSDKPlugin3DExtern { };
