#pragma once

#include "QueloServerPluginSystemInputEvents.h"

#include <X11/Xlib.h>

#include <vector>

// Finds the key code that types a keysym. A keysym that no key carries is put
// on a spare key code (one that carries no keysym at all); spare codes are
// reused oldest first and handed back when the map is restored.
class QueloKeyboardMapX11 {
public:
    struct Key {
        KeyCode code = 0;
        bool needsShift = false;   // the keysym is on the key's shifted level
    };

    // The keysym a UTF-16 unit types; NoSymbol for units no key can type
    // (control characters without a key of their own, surrogates).
    static KeySym keysymForCharacter(char16_t unit);
    static KeySym keysymForKey(QueloSystemKey key);

    // False, with a log line, when no key code can be found or freed.
    bool find(Display* display, KeySym keysym, Key& key);
    // Gives every spare code this map took back its empty mapping.
    void restore(Display* display);

private:
    bool remapSpare(Display* display, KeySym keysym, int minCode, int maxCode, const KeySym* map, int perCode,
                    KeyCode& code);
    bool pickSpare(int minCode, int maxCode, const KeySym* map, int perCode, KeyCode& code);

    std::vector<KeyCode> taken;    // oldest first
    size_t nextReuse = 0;
};
