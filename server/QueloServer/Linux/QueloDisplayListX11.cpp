#include "Linux/QueloDisplayListX11.h"

#include <X11/extensions/Xrandr.h>

std::vector<QueloDisplayBounds> QueloDisplayListX11::bounds(Display* display)
{
    if (display == nullptr)
        return {};
    Window root = DefaultRootWindow(display);
    std::vector<QueloDisplayBounds> displays = randrBounds(display, root);
    if (displays.empty())
        displays.push_back(rootBounds(display, root));
    return displays;
}

std::vector<QueloDisplayBounds> QueloDisplayListX11::randrBounds(Display* display, Window root)
{
    std::vector<QueloDisplayBounds> displays;
    int eventBase = 0;
    int errorBase = 0;
    if (!XRRQueryExtension(display, &eventBase, &errorBase))
        return displays;
    XRRScreenResources* resources = XRRGetScreenResourcesCurrent(display, root);
    if (resources == nullptr)
        return displays;
    for (int i = 0; i < resources->ncrtc; ++i) {
        XRRCrtcInfo* crtc = XRRGetCrtcInfo(display, resources, resources->crtcs[i]);
        if (crtc == nullptr)
            continue;
        if (crtc->mode != None && crtc->width > 0 && crtc->height > 0)
            displays.push_back(QueloDisplayBounds{static_cast<double>(crtc->x), static_cast<double>(crtc->y),
                                                  static_cast<double>(crtc->width),
                                                  static_cast<double>(crtc->height)});
        XRRFreeCrtcInfo(crtc);
    }
    XRRFreeScreenResources(resources);
    return displays;
}

QueloDisplayBounds QueloDisplayListX11::rootBounds(Display* display, Window root)
{
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(display, root, &attributes))
        return QueloDisplayBounds{0, 0, static_cast<double>(attributes.width),
                                  static_cast<double>(attributes.height)};
    int screen = DefaultScreen(display);
    return QueloDisplayBounds{0, 0, static_cast<double>(DisplayWidth(display, screen)),
                              static_cast<double>(DisplayHeight(display, screen))};
}
