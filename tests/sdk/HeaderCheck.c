/* The public headers compile as C, and each function's type for hosts that
 * bind by name matches its declaration. */
#include "QueloRunLoop.h"
#include "QueloSDK.h"

#define SAME_TYPE(function)                                                                                            \
    _Static_assert(__builtin_types_compatible_p(__typeof__(&function), function##_fn), #function)

SAME_TYPE(QueloSDK3DImpl_Construct);
SAME_TYPE(QueloSDK3DImpl_Release);
SAME_TYPE(QueloSDK3DImpl_setExecutionThread);
SAME_TYPE(QueloSDK3DImpl_setPluginName);
SAME_TYPE(QueloSDK3DImpl_setWillHandleScreenshots);
SAME_TYPE(QueloSDK3DImpl_registerMenuJSON);
SAME_TYPE(QueloSDK3DImpl_startPlugin);
SAME_TYPE(QueloSDK3DImpl_deliverScreenshot);
SAME_TYPE(QueloSDK3DImpl_deliverScreenshot2);
SAME_TYPE(QueloSDK3DImpl_deliverDefaultActionItemSet);
SAME_TYPE(QueloSDK3DImpl_deliverActionItem);
SAME_TYPE(QueloSDK3DImpl_setCBHandle);

int QueloHeaderCheckLoopFunctions(void) { return sizeof(QueloRunLoopFunction) == sizeof(void (*)(void*)); }
