#include "QueloSDKPlugin3DExtern.h"

#include "QueloSDKLocation.h"

#include <dlfcn.h>

#include <cstdio>

namespace {

// Never unmapped: a delivery the SDK queued before its release must still
// find its code after the host unloads us.
const int kOpenMode = RTLD_LAZY | RTLD_NODELETE;

void* openLibrary()
{
    std::string installed = QueloSDKLocation::libraryFromSettings();
    void* library = installed.empty() ? nullptr : dlopen(installed.c_str(), kOpenMode);
    if (library == nullptr)
        library = dlopen("QueloSDK.so", kOpenMode);
    if (library == nullptr) {
        const char* error = dlerror();
        fprintf(stderr, "dlerror: %s\n", error != nullptr ? error : "");
    }
    return library;
}

template <typename Function> void bind(void* library, const char* name, Function& function)
{
    function = reinterpret_cast<Function>(dlsym(library, name));
}

template <typename Callback> void registerCallback(void* library, const char* name, QueloSDKHandle sdk, Callback cb)
{
    void (*registerFunction)(QueloSDKHandle, Callback) = nullptr;
    bind(library, name, registerFunction);
    if (registerFunction != nullptr)
        registerFunction(sdk, cb);
}

std::string text(const char* data, size_t length)
{
    return data != nullptr ? std::string(data, length) : std::string();
}

} // namespace

QueloSDKPlugin3DExtern::QueloSDKPlugin3DExtern()
{
    void* library = openLibrary();
    if (library == nullptr)
        return;
    bind(library, "QueloSDK3DImpl_Construct", QueloSDK3DImpl_Construct);
    if (QueloSDK3DImpl_Construct == nullptr) {
        dlclose(library);
        return;
    }
    bind(library, "QueloSDK3DImpl_Release", QueloSDK3DImpl_Release);
    bind(library, "QueloSDK3DImpl_setExecutionThread", QueloSDK3DImpl_setExecutionThread);
    bind(library, "QueloSDK3DImpl_setPluginName", QueloSDK3DImpl_setPluginName);
    bind(library, "QueloSDK3DImpl_setWillHandleScreenshots", QueloSDK3DImpl_setWillHandleScreenshots);
    bind(library, "QueloSDK3DImpl_registerMenuJSON", QueloSDK3DImpl_registerMenuJSON);
    bind(library, "QueloSDK3DImpl_startPlugin", QueloSDK3DImpl_startPlugin);
    bind(library, "QueloSDK3DImpl_deliverScreenshot", QueloSDK3DImpl_deliverScreenshot);
    bind(library, "QueloSDK3DImpl_deliverScreenshot2", QueloSDK3DImpl_deliverScreenshot2);
    bind(library, "QueloSDK3DImpl_deliverDefaultActionItemSet", QueloSDK3DImpl_deliverDefaultActionItemSet);
    bind(library, "QueloSDK3DImpl_deliverActionItem", QueloSDK3DImpl_deliverActionItem);
    libraryHandle = library;
    sdkHandle = QueloSDK3DImpl_Construct();
    // Looked up once: the SDK keeps what is registered.
    QueloSDK3DImpl_setCBHandle_fn setCBHandle = nullptr;
    bind(library, "QueloSDK3DImpl_setCBHandle", setCBHandle);
    if (setCBHandle != nullptr)
        setCBHandle(sdkHandle, this);
    registerCallback(library, "QueloSDK3DImpl_registerCB_handlePan", sdkHandle, &_cb_handlePan);
    registerCallback(library, "QueloSDK3DImpl_registerCB_handlePan2", sdkHandle, &_cb_handlePan2);
    registerCallback(library, "QueloSDK3DImpl_registerCB_handleZoom", sdkHandle, &_cb_handleZoom);
    registerCallback(library, "QueloSDK3DImpl_registerCB_handleZoom2", sdkHandle, &_cb_handleZoom2);
    registerCallback(library, "QueloSDK3DImpl_registerCB_handleOrbit", sdkHandle, &_cb_handleOrbit);
    registerCallback(library, "QueloSDK3DImpl_registerCB_handleOrbit2", sdkHandle, &_cb_handleOrbit2);
    registerCallback(library, "QueloSDK3DImpl_registerCB_handleScreenshot", sdkHandle, &_cb_handleScreenshot);
    registerCallback(
        library, "QueloSDK3DImpl_registerCB_provideViewportDimentions", sdkHandle, &_cb_provideViewportDimentions);
    registerCallback(library, "QueloSDK3DImpl_registerCB_handleMenuOperation", sdkHandle, &_cb_handleMenuOperation);
    registerCallback(library, "QueloSDK3DImpl_registerCB_handleViewportSwitch", sdkHandle, &_cb_handleViewportSwitch);
    registerCallback(library, "QueloSDK3DImpl_registerCB_handleActionItem", sdkHandle, &_cb_handleActionItem);
}

QueloSDKPlugin3DExtern::~QueloSDKPlugin3DExtern()
{
    if (libraryHandle == nullptr)
        return;
    if (QueloSDK3DImpl_Release != nullptr)
        QueloSDK3DImpl_Release(sdkHandle);
    dlclose(libraryHandle);
    libraryHandle = nullptr;
}

void QueloSDKPlugin3DExtern::connectedToQueloConnect(std::string) { }
bool QueloSDKPlugin3DExtern::handlePan(float, float) { return false; }
bool QueloSDKPlugin3DExtern::handlePan2(float, float, ActionPhase, unsigned) { return false; }
bool QueloSDKPlugin3DExtern::handleZoom(float) { return false; }
bool QueloSDKPlugin3DExtern::handleZoom2(float, ActionPhase, unsigned) { return false; }
bool QueloSDKPlugin3DExtern::handleOrbit(float, float) { return false; }
bool QueloSDKPlugin3DExtern::handleOrbit2(float, float, ActionPhase, unsigned) { return false; }
bool QueloSDKPlugin3DExtern::handleScreenshot(void*, unsigned, unsigned, unsigned) { return false; }
bool QueloSDKPlugin3DExtern::provideViewportDimentions(unsigned&, unsigned&, unsigned&, unsigned&) { return false; }
bool QueloSDKPlugin3DExtern::handleMenuOperation(unsigned, std::string, std::string) { return false; }
bool QueloSDKPlugin3DExtern::handleViewportSwitch(ViewportViewType, bool) { return false; }
bool QueloSDKPlugin3DExtern::handleActionItem(std::string, std::string) { return false; }

void QueloSDKPlugin3DExtern::setPluginName(std::string name)
{
    if (libraryHandle != nullptr && QueloSDK3DImpl_setPluginName != nullptr)
        QueloSDK3DImpl_setPluginName(sdkHandle, name.data(), name.size());
}

void QueloSDKPlugin3DExtern::registerMenuJSON(std::string json)
{
    if (libraryHandle != nullptr && QueloSDK3DImpl_registerMenuJSON != nullptr)
        QueloSDK3DImpl_registerMenuJSON(sdkHandle, json.data(), json.size());
}

bool QueloSDKPlugin3DExtern::deliverDefaultActionItemSet(
    std::string title, std::string description, std::string items, std::string domain)
{
    if (libraryHandle == nullptr || QueloSDK3DImpl_deliverDefaultActionItemSet == nullptr)
        return false;
    return QueloSDK3DImpl_deliverDefaultActionItemSet(sdkHandle, title.data(), title.size(), description.data(),
        description.size(), items.data(), items.size(), domain.data(), domain.size());
}

bool QueloSDKPlugin3DExtern::deliverActionItem(
    std::string title, std::string description, std::string actionCode, std::string domain, bool isDefault)
{
    if (libraryHandle == nullptr || QueloSDK3DImpl_deliverActionItem == nullptr)
        return false;
    return QueloSDK3DImpl_deliverActionItem(sdkHandle, title.data(), title.size(), description.data(),
        description.size(), actionCode.data(), actionCode.size(), domain.data(), domain.size(), isDefault);
}

bool QueloSDKPlugin3DExtern::deliverScreenshot2(
    void* request, std::string path, bool compressable, unsigned x, unsigned y, unsigned width, unsigned height)
{
    if (libraryHandle == nullptr || QueloSDK3DImpl_deliverScreenshot2 == nullptr)
        return false;
    return QueloSDK3DImpl_deliverScreenshot2(
        sdkHandle, request, path.data(), path.size(), compressable, x, y, width, height);
}

bool QueloSDKPlugin3DExtern::_cb_handlePan(void* object, float dx, float dy)
{
    return object != nullptr && static_cast<QueloSDKPlugin3DExtern*>(object)->handlePan(dx, dy);
}

bool QueloSDKPlugin3DExtern::_cb_handlePan2(void* object, float dx, float dy, int phase, unsigned timestamp)
{
    return object != nullptr
        && static_cast<QueloSDKPlugin3DExtern*>(object)->handlePan2(dx, dy, static_cast<ActionPhase>(phase), timestamp);
}

bool QueloSDKPlugin3DExtern::_cb_handleZoom(void* object, float scale)
{
    return object != nullptr && static_cast<QueloSDKPlugin3DExtern*>(object)->handleZoom(scale);
}

bool QueloSDKPlugin3DExtern::_cb_handleZoom2(void* object, float scale, int phase, unsigned timestamp)
{
    return object != nullptr
        && static_cast<QueloSDKPlugin3DExtern*>(object)->handleZoom2(scale, static_cast<ActionPhase>(phase), timestamp);
}

bool QueloSDKPlugin3DExtern::_cb_handleOrbit(void* object, float dx, float dy)
{
    return object != nullptr && static_cast<QueloSDKPlugin3DExtern*>(object)->handleOrbit(dx, dy);
}

bool QueloSDKPlugin3DExtern::_cb_handleOrbit2(void* object, float dx, float dy, int phase, unsigned timestamp)
{
    return object != nullptr
        && static_cast<QueloSDKPlugin3DExtern*>(object)->handleOrbit2(
            dx, dy, static_cast<ActionPhase>(phase), timestamp);
}

bool QueloSDKPlugin3DExtern::_cb_handleScreenshot(
    void* object, void* request, unsigned width, unsigned height, unsigned quality)
{
    return object != nullptr
        && static_cast<QueloSDKPlugin3DExtern*>(object)->handleScreenshot(request, width, height, quality);
}

bool QueloSDKPlugin3DExtern::_cb_provideViewportDimentions(
    void* object, unsigned* x, unsigned* y, unsigned* width, unsigned* height)
{
    if (object == nullptr || x == nullptr || y == nullptr || width == nullptr || height == nullptr)
        return false;
    return static_cast<QueloSDKPlugin3DExtern*>(object)->provideViewportDimentions(*x, *y, *width, *height);
}

bool QueloSDKPlugin3DExtern::_cb_handleMenuOperation(
    void* object, unsigned id, const char* command, size_t commandLength, const char* command2, size_t command2Length)
{
    return object != nullptr
        && static_cast<QueloSDKPlugin3DExtern*>(object)->handleMenuOperation(
            id, text(command, commandLength), text(command2, command2Length));
}

bool QueloSDKPlugin3DExtern::_cb_handleViewportSwitch(void* object, int view, bool flag)
{
    return object != nullptr
        && static_cast<QueloSDKPlugin3DExtern*>(object)->handleViewportSwitch(
            static_cast<ViewportViewType>(view), flag ? true : false);
}

bool QueloSDKPlugin3DExtern::_cb_handleActionItem(
    void* object, const char* domain, size_t domainLength, const char* actionCode, size_t actionCodeLength)
{
    return object != nullptr
        && static_cast<QueloSDKPlugin3DExtern*>(object)->handleActionItem(
            text(domain, domainLength), text(actionCode, actionCodeLength));
}
