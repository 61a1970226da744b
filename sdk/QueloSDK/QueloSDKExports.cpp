// The exported C functions. Nothing reports an error and no exception
// leaves: each function does its work or nothing.
#include "QueloSDK.h"
#include "QueloSDKPlugin.h"
#include "QueloSDKPlugin3DImpl.h"
#include "QueloSDKPlugin3DPrivate.h"

#include <exception>
#include <new>
#include <string>

namespace {

QueloSDKPlugin3DImpl* implOf(QueloSDKHandle h) { return static_cast<QueloSDKPlugin3DImpl*>(h); }

// A null pointer reads as the empty text.
std::string text(const char* data, size_t length)
{
    return data == nullptr ? std::string() : std::string(data, length);
}

// Runs body for a live handle; answers otherwise for a null one or when the
// body throws (out of memory).
template <typename Body>
auto withImpl(
    QueloSDKHandle h, decltype(std::declval<Body>()(std::declval<QueloSDKPlugin3DImpl&>())) otherwise, Body body)
{
    if (h == nullptr)
        return otherwise;
    try {
        return body(*implOf(h));
    } catch (...) {
        return otherwise;
    }
}

template <typename Body> void withImpl(QueloSDKHandle h, Body body)
{
    if (h == nullptr)
        return;
    try {
        body(*implOf(h));
    } catch (...) {
    }
}

template <typename Callback>
void store(QueloSDKHandle h, std::atomic<Callback> QueloSDKPlugin3DImpl::*slot, Callback callback)
{
    withImpl(h, [&](QueloSDKPlugin3DImpl& impl) { (impl.*slot).store(callback); });
}

} // namespace

extern "C" {

QueloSDKHandle QueloSDK3DImpl_Construct(void)
{
    try {
        return new QueloSDKPlugin3DImpl();
    } catch (...) {
        return nullptr;
    }
}

void QueloSDK3DImpl_Release(QueloSDKHandle h)
{
    withImpl(h, [](QueloSDKPlugin3DImpl& impl) { QueloSDKPlugin3DImpl::release(&impl); });
}

void QueloSDK3DImpl_setExecutionThread(QueloSDKHandle h, void* thread)
{
    withImpl(
        h, [thread](QueloSDKPlugin3DImpl& impl) { impl.privatePart().connectionObject().setExecutionThread(thread); });
}

void QueloSDK3DImpl_setPluginName(QueloSDKHandle h, const char* name, size_t length)
{
    withImpl(h, [&](QueloSDKPlugin3DImpl& impl) { impl.privatePart().setPluginName(text(name, length)); });
}

void QueloSDK3DImpl_setWillHandleScreenshots(QueloSDKHandle h)
{
    withImpl(h, [](QueloSDKPlugin3DImpl& impl) { impl.privatePart().setWillHandleScreenshots(); });
}

void QueloSDK3DImpl_registerMenuJSON(QueloSDKHandle h, const char* json, size_t length)
{
    withImpl(h, [&](QueloSDKPlugin3DImpl& impl) { impl.privatePart().setMenuJSON(text(json, length)); });
}

bool QueloSDK3DImpl_startPlugin(QueloSDKHandle h)
{
    return withImpl(h, true, [](QueloSDKPlugin3DImpl& impl) {
        QueloSDKTrace("QueloSDKPlugin3DImpl::startPlugin");
        return impl.privatePart().connectionObject().startPlugin();
    });
}

bool QueloSDK3DImpl_deliverScreenshot2(QueloSDKHandle h, void* request, const char* path, size_t pathLength,
    bool compressable, unsigned x, unsigned y, unsigned width, unsigned height)
{
    return withImpl(h, false, [&](QueloSDKPlugin3DImpl& impl) {
        return impl.privatePart().deliverScreenshot(request, text(path, pathLength), compressable, x, y, width, height);
    });
}

bool QueloSDK3DImpl_deliverScreenshot(
    QueloSDKHandle h, void* request, const char* path, size_t pathLength, bool compressable)
{
    return QueloSDK3DImpl_deliverScreenshot2(h, request, path, pathLength, compressable, 0, 0, 0, 0);
}

bool QueloSDK3DImpl_deliverDefaultActionItemSet(QueloSDKHandle h, const char* title, size_t titleLength,
    const char* description, size_t descriptionLength, const char* itemsJSON, size_t itemsJSONLength,
    const char* domain, size_t domainLength)
{
    return withImpl(h, true, [&](QueloSDKPlugin3DImpl& impl) {
        return impl.privatePart().deliverDefaultActionItemSet(text(title, titleLength),
            text(description, descriptionLength), text(itemsJSON, itemsJSONLength), text(domain, domainLength));
    });
}

bool QueloSDK3DImpl_deliverActionItem(QueloSDKHandle h, const char* title, size_t titleLength, const char* description,
    size_t descriptionLength, const char* actionCode, size_t actionCodeLength, const char* domain, size_t domainLength,
    bool isDefault)
{
    return withImpl(h, true, [&](QueloSDKPlugin3DImpl& impl) {
        return impl.privatePart().deliverActionItem(text(title, titleLength), text(description, descriptionLength),
            text(actionCode, actionCodeLength), text(domain, domainLength), isDefault);
    });
}

void QueloSDK3DImpl_setCBHandle(QueloSDKHandle h, void* cbHandle)
{
    withImpl(h, [cbHandle](QueloSDKPlugin3DImpl& impl) { impl.cbHandle.store(cbHandle); });
}

#define QUELO_SDK_REGISTER(operation)                                                                                  \
    void QueloSDK3DImpl_registerCB_##operation(QueloSDKHandle h, QueloSDK3DImpl_CB_##operation cb)                     \
    {                                                                                                                  \
        store(h, &QueloSDKPlugin3DImpl::cb_##operation, cb);                                                           \
    }

QUELO_SDK_REGISTER(handlePan)
QUELO_SDK_REGISTER(handlePan2)
QUELO_SDK_REGISTER(handleZoom)
QUELO_SDK_REGISTER(handleZoom2)
QUELO_SDK_REGISTER(handleOrbit)
QUELO_SDK_REGISTER(handleOrbit2)
QUELO_SDK_REGISTER(handleScreenshot)
QUELO_SDK_REGISTER(provideViewportDimentions)
QUELO_SDK_REGISTER(handleMenuOperation)
QUELO_SDK_REGISTER(handleViewportSwitch)
QUELO_SDK_REGISTER(handleActionItem)

} // extern "C"
