/* A host written in C: it links QueloSDK, names itself after its second
 * argument, delivers its default set with no domain, handles view switches
 * and action items only, and runs its thread's loop until the action item
 * "quit" arrives. What its callbacks see goes, a line each, to the file
 * named by its first argument. */
#include "QueloRunLoop.h"
#include "QueloSDK.h"

#include <stdio.h>
#include <string.h>

static QueloRunLoop* mainLoop;

static bool onViewportSwitch(void* cbHandle, int view, bool flag)
{
    fprintf((FILE*)cbHandle, "view %d %d\n", view, flag ? 1 : 0);
    return false;
}

static bool onActionItem(void* cbHandle, const char* domain, size_t domainLength, const char* code, size_t codeLength)
{
    fprintf((FILE*)cbHandle, "item %.*s %.*s\n", (int)domainLength, domain, (int)codeLength, code);
    if (codeLength == 4 && memcmp(code, "quit", 4) == 0)
        QueloRunLoopStop(mainLoop);
    return true;
}

int main(int argc, char** argv)
{
    if (argc < 3)
        return 2;
    FILE* out = fopen(argv[1], "w");
    if (out == NULL)
        return 3;
    setvbuf(out, NULL, _IOLBF, 0);
    mainLoop = QueloRunLoopGetCurrent();
    QueloSDKHandle handle = QueloSDK3DImpl_Construct();
    QueloSDK3DImpl_setPluginName(handle, argv[2], strlen(argv[2]));
    QueloSDK3DImpl_setCBHandle(handle, out);
    QueloSDK3DImpl_registerCB_handleViewportSwitch(handle, onViewportSwitch);
    QueloSDK3DImpl_registerCB_handleActionItem(handle, onActionItem);
    const char* items = "[{\"title\": \"Fit\", \"actionCode\": \"viewFit\"}]";
    QueloSDK3DImpl_deliverDefaultActionItemSet(handle, "Defaults", 8, "", 0, items, strlen(items), NULL, 0);
    QueloSDK3DImpl_startPlugin(handle);
    QueloRunLoopRun();
    QueloSDK3DImpl_Release(handle);
    fprintf(out, "released\n");
    fclose(out);
    return 0;
}
