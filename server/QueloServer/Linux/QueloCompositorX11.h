#pragma once

// Whether a compositing manager runs on the X display: it owns the selection
// "_NET_WM_CM_S<screen>" of the default screen. Without one, the clear parts
// of a translucent window are drawn black, so windows that float over other
// applications must be shaped to what they draw.
namespace QueloCompositorX11 {

// Opens its own short connection to DISPLAY; false when there is none.
bool isActive();

} // namespace QueloCompositorX11
