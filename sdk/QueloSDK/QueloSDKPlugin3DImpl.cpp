#include "QueloSDKPlugin3DImpl.h"

#include "QueloSDKExecutionThread.h"
#include "QueloSDKPlugin.h"
#include "QueloSDKPlugin3DPrivate.h"

#include <cstdio>

int (*QueloSDKTrace)(const char* format, ...) = printf;

QueloSDKPlugin3DImpl::QueloSDKPlugin3DImpl()
    : privatePart_(std::make_unique<QueloSDKPlugin3DPrivate>(this))
{
}

QueloSDKPlugin3DImpl::~QueloSDKPlugin3DImpl() = default;

void QueloSDKPlugin3DImpl::release(QueloSDKPlugin3DImpl* impl)
{
    uint64_t token = impl->privatePart().connectionObject().livenessToken();
    if (QueloSDKLiveTokens::revoke(token, [impl] { delete impl; }))
        delete impl;
}

template <typename Callback, typename... Arguments>
bool QueloSDKPlugin3DImpl::forward(const std::atomic<Callback>& slot, bool otherwise, Arguments... arguments)
{
    void* handle = cbHandle.load();
    Callback callback = slot.load();
    if (handle == nullptr || callback == nullptr)
        return otherwise;
    return callback(handle, arguments...);
}

void QueloSDKPlugin3DImpl::connectedToQueloConnect(const std::string& text)
{
    QueloSDKTrace("connectedToQueloConnect(%s)", text.c_str());
}

bool QueloSDKPlugin3DImpl::handlePan(float dx, float dy) { return forward(cb_handlePan, false, dx, dy); }

bool QueloSDKPlugin3DImpl::handlePan2(float dx, float dy, ActionPhase phase, unsigned timestamp)
{
    return forward(cb_handlePan2, false, dx, dy, static_cast<int>(phase), timestamp);
}

bool QueloSDKPlugin3DImpl::handleZoom(float scale) { return forward(cb_handleZoom, false, scale); }

bool QueloSDKPlugin3DImpl::handleZoom2(float scale, ActionPhase phase, unsigned timestamp)
{
    return forward(cb_handleZoom2, false, scale, static_cast<int>(phase), timestamp);
}

bool QueloSDKPlugin3DImpl::handleOrbit(float dx, float dy) { return forward(cb_handleOrbit, false, dx, dy); }

bool QueloSDKPlugin3DImpl::handleOrbit2(float dx, float dy, ActionPhase phase, unsigned timestamp)
{
    return forward(cb_handleOrbit2, false, dx, dy, static_cast<int>(phase), timestamp);
}

bool QueloSDKPlugin3DImpl::handleScreenshot(void* request, unsigned width, unsigned height, unsigned quality)
{
    return forward(cb_handleScreenshot, false, request, width, height, quality);
}

bool QueloSDKPlugin3DImpl::provideViewportDimentions(unsigned& x, unsigned& y, unsigned& width, unsigned& height)
{
    x = y = width = height = 0;
    return forward(cb_provideViewportDimentions, true, &x, &y, &width, &height);
}

// The answers of slots 9 and 10 mean nothing to the SDK.
bool QueloSDKPlugin3DImpl::handleMenuOperation(unsigned id, const std::string& command, const std::string& command2)
{
    forward(cb_handleMenuOperation, false, id, command.data(), command.size(), command2.data(), command2.size());
    return false;
}

bool QueloSDKPlugin3DImpl::handleViewportSwitch(ViewportViewType view, bool flag)
{
    forward(cb_handleViewportSwitch, false, static_cast<int>(view), flag);
    return false;
}

bool QueloSDKPlugin3DImpl::handleActionItem(const std::string& domain, const std::string& actionCode)
{
    return forward(cb_handleActionItem, false, domain.data(), domain.size(), actionCode.data(), actionCode.size());
}
