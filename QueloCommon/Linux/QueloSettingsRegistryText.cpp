#include "QueloSettingsRegistryText.h"

#include <cstdint>

namespace {

const uint32_t kInvalid = 0xFFFFFFFFu;
const char kReplacement[] = "\xEF\xBF\xBD";

struct Decoded {
    uint32_t codePoint;
    size_t length;
};

// One code point at pos. An invalid sequence gives kInvalid and the length of
// its longest valid start (at least one byte), so it becomes one U+FFFD.
Decoded decodeOne(const std::string& text, size_t pos)
{
    unsigned char lead = static_cast<unsigned char>(text[pos]);
    if (lead < 0x80)
        return { lead, 1 };
    int trailing = 0;
    uint32_t codePoint = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        trailing = 1;
        codePoint = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        trailing = 2;
        codePoint = lead & 0x0F;
        low = lead == 0xE0 ? 0xA0 : 0x80; // no overlong forms
        high = lead == 0xED ? 0x9F : 0xBF; // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        trailing = 3;
        codePoint = lead & 0x07;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF; // nothing past U+10FFFF
    } else {
        return { kInvalid, 1 };
    }
    size_t length = 1;
    for (int i = 0; i < trailing; ++i) {
        if (pos + length >= text.size())
            return { kInvalid, length };
        unsigned char next = static_cast<unsigned char>(text[pos + length]);
        if (next < low || next > high)
            return { kInvalid, length };
        codePoint = (codePoint << 6) | (next & 0x3F);
        ++length;
        low = 0x80;
        high = 0xBF;
    }
    return { codePoint, length };
}

bool xmlAllows(uint32_t c)
{
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD)
        || (c >= 0x10000 && c <= 0x10FFFF);
}

} // namespace

namespace QueloSettingsRegistryText {

std::string cleaned(const std::string& text)
{
    std::string result;
    result.reserve(text.size());
    for (size_t pos = 0; pos < text.size();) {
        Decoded one = decodeOne(text, pos);
        if (one.codePoint != kInvalid && xmlAllows(one.codePoint))
            result.append(text, pos, one.length);
        else
            result += kReplacement;
        pos += one.length;
    }
    return result;
}

bool isClean(const std::string& text)
{
    for (size_t pos = 0; pos < text.size();) {
        Decoded one = decodeOne(text, pos);
        if (one.codePoint == kInvalid || !xmlAllows(one.codePoint))
            return false;
        pos += one.length;
    }
    return true;
}

} // namespace QueloSettingsRegistryText
