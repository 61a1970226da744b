#ifndef QUELO_SDK_H
#define QUELO_SDK_H

/*
 * QueloSDK's C interface for host plug-ins.
 *
 * A host constructs one instance per plug-in, configures it, registers its
 * callbacks and starts it; every callback then arrives on the instance's
 * execution thread (the constructing thread unless another is named), which
 * must drain its run loop (QueloRunLoop.h). Strings are passed as pointer
 * and byte length and copied before use; a null pointer reads as "". No
 * function reports an error: each does its work or nothing.
 */

#include <stdbool.h>
#include <stddef.h>

#if defined(__GNUC__)
#define QUELO_SDK_EXPORT __attribute__((visibility("default")))
#else
#define QUELO_SDK_EXPORT
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* One plug-in instance; the host owns it until QueloSDK3DImpl_Release. */
typedef void* QueloSDKHandle;

/* Callbacks; cbHandle is the pointer given to QueloSDK3DImpl_setCBHandle.
 * Strings are valid only during the call. phase: 0 continue, 1 start, 2 end. */
typedef bool (*QueloSDK3DImpl_CB_handlePan)(void* cbHandle, float dx, float dy);
typedef bool (*QueloSDK3DImpl_CB_handlePan2)(void* cbHandle, float dx, float dy, int phase, unsigned timestamp);
typedef bool (*QueloSDK3DImpl_CB_handleZoom)(void* cbHandle, float scale);
typedef bool (*QueloSDK3DImpl_CB_handleZoom2)(void* cbHandle, float scale, int phase, unsigned timestamp);
typedef bool (*QueloSDK3DImpl_CB_handleOrbit)(void* cbHandle, float dx, float dy);
typedef bool (*QueloSDK3DImpl_CB_handleOrbit2)(void* cbHandle, float dx, float dy, int phase, unsigned timestamp);
/* True: the host keeps request and answers it with deliverScreenshot2. */
typedef bool (*QueloSDK3DImpl_CB_handleScreenshot)(
    void* cbHandle, void* request, unsigned width, unsigned height, unsigned quality);
typedef bool (*QueloSDK3DImpl_CB_provideViewportDimentions)(
    void* cbHandle, unsigned* x, unsigned* y, unsigned* width, unsigned* height);
typedef bool (*QueloSDK3DImpl_CB_handleMenuOperation)(void* cbHandle, unsigned id, const char* command,
    size_t commandLength, const char* command2, size_t command2Length);
typedef bool (*QueloSDK3DImpl_CB_handleViewportSwitch)(void* cbHandle, int view, bool flag);
typedef bool (*QueloSDK3DImpl_CB_handleActionItem)(
    void* cbHandle, const char* domain, size_t domainLength, const char* actionCode, size_t actionCodeLength);

QUELO_SDK_EXPORT QueloSDKHandle QueloSDK3DImpl_Construct(void);
QUELO_SDK_EXPORT void QueloSDK3DImpl_Release(QueloSDKHandle h);
/* thread: a QueloRunLoop of the thread that receives callbacks; null names
 * the calling thread. */
QUELO_SDK_EXPORT void QueloSDK3DImpl_setExecutionThread(QueloSDKHandle h, void* thread);
QUELO_SDK_EXPORT void QueloSDK3DImpl_setPluginName(QueloSDKHandle h, const char* name, size_t length);
QUELO_SDK_EXPORT void QueloSDK3DImpl_setWillHandleScreenshots(QueloSDKHandle h);
QUELO_SDK_EXPORT void QueloSDK3DImpl_registerMenuJSON(QueloSDKHandle h, const char* json, size_t length);
QUELO_SDK_EXPORT bool QueloSDK3DImpl_startPlugin(QueloSDKHandle h);
QUELO_SDK_EXPORT bool QueloSDK3DImpl_deliverScreenshot(
    QueloSDKHandle h, void* request, const char* path, size_t pathLength, bool compressable);
QUELO_SDK_EXPORT bool QueloSDK3DImpl_deliverScreenshot2(QueloSDKHandle h, void* request, const char* path,
    size_t pathLength, bool compressable, unsigned x, unsigned y, unsigned width, unsigned height);
QUELO_SDK_EXPORT bool QueloSDK3DImpl_deliverDefaultActionItemSet(QueloSDKHandle h, const char* title,
    size_t titleLength, const char* description, size_t descriptionLength, const char* itemsJSON,
    size_t itemsJSONLength, const char* domain, size_t domainLength);
QUELO_SDK_EXPORT bool QueloSDK3DImpl_deliverActionItem(QueloSDKHandle h, const char* title, size_t titleLength,
    const char* description, size_t descriptionLength, const char* actionCode, size_t actionCodeLength,
    const char* domain, size_t domainLength, bool isDefault);
QUELO_SDK_EXPORT void QueloSDK3DImpl_setCBHandle(QueloSDKHandle h, void* cbHandle);
QUELO_SDK_EXPORT void QueloSDK3DImpl_registerCB_handlePan(QueloSDKHandle h, QueloSDK3DImpl_CB_handlePan cb);
QUELO_SDK_EXPORT void QueloSDK3DImpl_registerCB_handlePan2(QueloSDKHandle h, QueloSDK3DImpl_CB_handlePan2 cb);
QUELO_SDK_EXPORT void QueloSDK3DImpl_registerCB_handleZoom(QueloSDKHandle h, QueloSDK3DImpl_CB_handleZoom cb);
QUELO_SDK_EXPORT void QueloSDK3DImpl_registerCB_handleZoom2(QueloSDKHandle h, QueloSDK3DImpl_CB_handleZoom2 cb);
QUELO_SDK_EXPORT void QueloSDK3DImpl_registerCB_handleOrbit(QueloSDKHandle h, QueloSDK3DImpl_CB_handleOrbit cb);
QUELO_SDK_EXPORT void QueloSDK3DImpl_registerCB_handleOrbit2(QueloSDKHandle h, QueloSDK3DImpl_CB_handleOrbit2 cb);
QUELO_SDK_EXPORT void QueloSDK3DImpl_registerCB_handleScreenshot(
    QueloSDKHandle h, QueloSDK3DImpl_CB_handleScreenshot cb);
QUELO_SDK_EXPORT void QueloSDK3DImpl_registerCB_provideViewportDimentions(
    QueloSDKHandle h, QueloSDK3DImpl_CB_provideViewportDimentions cb);
QUELO_SDK_EXPORT void QueloSDK3DImpl_registerCB_handleMenuOperation(
    QueloSDKHandle h, QueloSDK3DImpl_CB_handleMenuOperation cb);
QUELO_SDK_EXPORT void QueloSDK3DImpl_registerCB_handleViewportSwitch(
    QueloSDKHandle h, QueloSDK3DImpl_CB_handleViewportSwitch cb);
QUELO_SDK_EXPORT void QueloSDK3DImpl_registerCB_handleActionItem(
    QueloSDKHandle h, QueloSDK3DImpl_CB_handleActionItem cb);

/* The functions' types, for hosts that bind them by name at run time. */
typedef QueloSDKHandle (*QueloSDK3DImpl_Construct_fn)(void);
typedef void (*QueloSDK3DImpl_Release_fn)(QueloSDKHandle);
typedef void (*QueloSDK3DImpl_setExecutionThread_fn)(QueloSDKHandle, void*);
typedef void (*QueloSDK3DImpl_setPluginName_fn)(QueloSDKHandle, const char*, size_t);
typedef void (*QueloSDK3DImpl_setWillHandleScreenshots_fn)(QueloSDKHandle);
typedef void (*QueloSDK3DImpl_registerMenuJSON_fn)(QueloSDKHandle, const char*, size_t);
typedef bool (*QueloSDK3DImpl_startPlugin_fn)(QueloSDKHandle);
typedef bool (*QueloSDK3DImpl_deliverScreenshot_fn)(QueloSDKHandle, void*, const char*, size_t, bool);
typedef bool (*QueloSDK3DImpl_deliverScreenshot2_fn)(
    QueloSDKHandle, void*, const char*, size_t, bool, unsigned, unsigned, unsigned, unsigned);
typedef bool (*QueloSDK3DImpl_deliverDefaultActionItemSet_fn)(
    QueloSDKHandle, const char*, size_t, const char*, size_t, const char*, size_t, const char*, size_t);
typedef bool (*QueloSDK3DImpl_deliverActionItem_fn)(
    QueloSDKHandle, const char*, size_t, const char*, size_t, const char*, size_t, const char*, size_t, bool);
typedef void (*QueloSDK3DImpl_setCBHandle_fn)(QueloSDKHandle, void*);

#ifdef __cplusplus
}
#endif

#endif
