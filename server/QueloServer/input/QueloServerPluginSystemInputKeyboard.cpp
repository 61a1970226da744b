// The system-input plug-in's keyboard: modifiers, special keys held from a
// key-down message to the next keyboard message, and typed characters.
#include "QueloServerPluginSystemInput.h"

#include "QueloLogThread.h"

namespace {

const unsigned short kShiftKey = 56;
const unsigned short kControlKey = 59;
const unsigned short kOptionKey = 58;
const unsigned short kDeleteKey = 51;
const unsigned short kReturnKey = 36;
const unsigned short kEscapeKey = 53;
const unsigned short kSpaceKey = 49;

bool systemKeyFor(unsigned short virtualKey, QueloSystemKey& key)
{
    switch (virtualKey) {
    case kShiftKey: key = QueloSystemKey::Shift; return true;
    case kControlKey: key = QueloSystemKey::Control; return true;
    case kOptionKey: key = QueloSystemKey::Option; return true;
    case kDeleteKey: key = QueloSystemKey::Delete; return true;
    case kReturnKey: key = QueloSystemKey::Return; return true;
    case kEscapeKey: key = QueloSystemKey::Escape; return true;
    case kSpaceKey: key = QueloSystemKey::Space; return true;
    default: return false;
    }
}

// The key a key-down message holds for backspace, line feed, escape and
// space; 0 for every other character.
unsigned short heldKeyFor(uint32_t asciiKey)
{
    switch (asciiKey) {
    case 8: return kDeleteKey;
    case 10: return kReturnKey;
    case 27: return kEscapeKey;
    case 32: return kSpaceKey;
    default: return 0;
    }
}

} // namespace

bool QueloServerPluginSystemInput::handleKeyboardMessage(QueloMessages::KeyboardMessage& message,
                                                         QueloPBStream::QueloPBStreamMessage&)
{
    updateModifier(message.shiftmodifier(), keys.shiftModifier, kShiftKey);
    updateModifier(message.ctrlmodifier(), keys.ctrlModifier, kControlKey);
    updateModifier(message.altmodifier(), keys.altModifier, kOptionKey);
    releaseDownKey(message);
    if (message.asciikeydown())
        handleKeyDown(message.asciikey());
    else if (!message.asciikeyup())
        handleCompletePress(message.asciikey());
    else
        QueloLog(LOG_TYPE::DEBUG, "key up message: %d", static_cast<int>(message.asciikey()));
    events->flush();
    return true;
}

// A set flag presses the modifier again on every message.
void QueloServerPluginSystemInput::updateModifier(bool wanted, bool& held, unsigned short virtualKey)
{
    if (wanted) {
        postVirtualKey(virtualKey, true);
        held = true;
    } else if (held) {
        held = false;
        postVirtualKey(virtualKey, false);
    }
}

void QueloServerPluginSystemInput::releaseDownKey(const QueloMessages::KeyboardMessage& message)
{
    if (!keys.hasDownKey)
        return;
    QueloLog(LOG_TYPE::DEBUG, "key up: %d", static_cast<int>(message.asciikey()));
    keys.hasDownKey = false;
    postVirtualKey(keys.downKey, false);
}

void QueloServerPluginSystemInput::handleKeyDown(uint32_t asciiKey)
{
    unsigned short held = heldKeyFor(asciiKey);
    if (held == 0) {
        characterPress(asciiKey);
        return;
    }
    keys.downKey = held;
    keys.hasDownKey = true;
    postVirtualKey(held, true);
}

void QueloServerPluginSystemInput::handleCompletePress(uint32_t asciiKey)
{
    if (asciiKey == 0)
        return;
    if (asciiKey == 10 || asciiKey == 8) {
        unsigned short virtualKey = asciiKey == 10 ? kReturnKey : kDeleteKey;
        postVirtualKey(virtualKey, true);
        postVirtualKey(virtualKey, false);
        return;
    }
    characterPress(asciiKey);
}

void QueloServerPluginSystemInput::characterPress(uint32_t asciiKey)
{
    char16_t unit = static_cast<char16_t>(asciiKey & 0xFFFF);
    events->character(unit, true);
    events->character(unit, false);
}

bool QueloServerPluginSystemInput::postVirtualKey(unsigned short virtualKey, bool down)
{
    QueloSystemKey key;
    if (!systemKeyFor(virtualKey, key)) {
        QueloLog(LOG_TYPE::WARNING, "System input: unknown virtual key code %u", static_cast<unsigned>(virtualKey));
        return false;
    }
    events->key(key, down);
    return true;
}

bool QueloServerPluginSystemInput::keyPress(unsigned short virtualKey)
{
    if (!postVirtualKey(virtualKey, true))
        return false;
    postVirtualKey(virtualKey, false);
    events->flush();
    return true;
}

bool QueloServerPluginSystemInput_keyPress(unsigned short virtualKey)
{
    return QueloServerPluginSystemInput::sharedPlugin().keyPress(virtualKey);
}

void QueloServerPluginSystemInput::releaseHeldKeys()
{
    updateModifier(false, keys.shiftModifier, kShiftKey);
    updateModifier(false, keys.ctrlModifier, kControlKey);
    updateModifier(false, keys.altModifier, kOptionKey);
    if (keys.hasDownKey) {
        keys.hasDownKey = false;
        postVirtualKey(keys.downKey, false);
    }
}
