#pragma once

// Whether a compositing manager runs on DISPLAY's default screen (the
// _NET_WM_CM_S<screen> selection has an owner). Without one, the clear parts
// of a translucent window show black, so such a window must be shaped to what
// it draws. Any thread; false without a display.
namespace QueloCompositorX11 {
bool isActive();
}
