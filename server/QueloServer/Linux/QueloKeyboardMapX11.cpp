#include "Linux/QueloKeyboardMapX11.h"

#include "Linux/QueloX11ErrorTrap.h"
#include "QueloLogThread.h"

#include <X11/keysym.h>

#include <algorithm>

namespace {

// Latin-1 keysyms equal their code points; every other character has the
// Unicode keysym 0x01000000 + code point.
const KeySym kUnicodeKeysymBase = 0x01000000;
const size_t kMostSpareCodes = 8;

bool isControl(char16_t unit)
{
    return unit < 0x20 || (unit >= 0x7f && unit < 0xa0);
}

} // namespace

KeySym QueloKeyboardMapX11::keysymForCharacter(char16_t unit)
{
    switch (unit) {
    case 8: return XK_BackSpace;
    case 9: return XK_Tab;
    case 10:
    case 13: return XK_Return;
    case 27: return XK_Escape;
    case 127: return XK_Delete;
    default: break;
    }
    if (isControl(unit) || (unit >= 0xd800 && unit <= 0xdfff))
        return NoSymbol;
    if (unit < 0x100)
        return unit;
    return kUnicodeKeysymBase + unit;
}

KeySym QueloKeyboardMapX11::keysymForKey(QueloSystemKey key)
{
    switch (key) {
    case QueloSystemKey::Shift: return XK_Shift_L;
    case QueloSystemKey::Control: return XK_Control_L;
    case QueloSystemKey::Option: return XK_Alt_L;
    case QueloSystemKey::Delete: return XK_BackSpace;
    case QueloSystemKey::Return: return XK_Return;
    case QueloSystemKey::Escape: return XK_Escape;
    case QueloSystemKey::Space: return XK_space;
    }
    return NoSymbol;
}

bool QueloKeyboardMapX11::find(Display* display, KeySym keysym, Key& key)
{
    int minCode = 0;
    int maxCode = 0;
    XDisplayKeycodes(display, &minCode, &maxCode);
    int perCode = 0;
    // Read afresh each time: another client may have changed the keyboard.
    KeySym* map = XGetKeyboardMapping(display, static_cast<KeyCode>(minCode), maxCode - minCode + 1, &perCode);
    if (map == nullptr) {
        QueloLog(LOG_TYPE::ERROR, "Keyboard: cannot read the keyboard mapping");
        return false;
    }
    bool found = false;
    for (int level = 0; level < 2 && level < perCode && !found; ++level) {
        for (int code = minCode; code <= maxCode && !found; ++code) {
            if (map[(code - minCode) * perCode + level] == keysym) {
                key.code = static_cast<KeyCode>(code);
                key.needsShift = (level == 1);
                found = true;
            }
        }
    }
    if (!found) {
        key.needsShift = false;
        found = remapSpare(display, keysym, minCode, maxCode, map, perCode, key.code);
    }
    XFree(map);
    return found;
}

bool QueloKeyboardMapX11::remapSpare(Display* display, KeySym keysym, int minCode, int maxCode, const KeySym* map,
                                     int perCode, KeyCode& code)
{
    if (!pickSpare(minCode, maxCode, map, perCode, code)) {
        QueloLog(LOG_TYPE::ERROR, "Keyboard: no spare key code for keysym 0x%lx", keysym);
        return false;
    }
    // Both levels, so the held Shift key does not change what it types.
    KeySym levels[2] = {keysym, keysym};
    QueloX11ErrorTrap trap(display);
    XChangeKeyboardMapping(display, code, 2, levels, 1);
    if (trap.sync() != 0) {
        QueloLog(LOG_TYPE::ERROR, "Keyboard: cannot map keysym 0x%lx to key code %u", keysym, static_cast<unsigned>(code));
        return false;
    }
    if (std::find(taken.begin(), taken.end(), code) == taken.end())
        taken.push_back(code);
    return true;
}

bool QueloKeyboardMapX11::pickSpare(int minCode, int maxCode, const KeySym* map, int perCode, KeyCode& code)
{
    if (taken.size() < kMostSpareCodes) {
        for (int candidate = maxCode; candidate >= minCode; --candidate) {
            const KeySym* levels = map + (candidate - minCode) * perCode;
            if (std::all_of(levels, levels + perCode, [](KeySym sym) { return sym == NoSymbol; })) {
                code = static_cast<KeyCode>(candidate);
                return true;
            }
        }
    }
    if (taken.empty())
        return false;
    code = taken[nextReuse % taken.size()];
    nextReuse = (nextReuse + 1) % taken.size();
    return true;
}

void QueloKeyboardMapX11::restore(Display* display)
{
    if (display == nullptr || taken.empty())
        return;
    KeySym empty[2] = {NoSymbol, NoSymbol};
    QueloX11ErrorTrap trap(display);
    for (KeyCode code : taken)
        XChangeKeyboardMapping(display, code, 2, empty, 1);
    trap.sync();
    taken.clear();
    nextReuse = 0;
}
