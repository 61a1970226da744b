// The UTF-16 and hexadecimal helpers of QueloStringUtils, used by the server.
#include "QueloStringUtils.h"

#include <cstdint>
#include <vector>

namespace {

const unsigned long kMaxZeroSearch = 1ul << 26;

void appendUtf8(std::string& out, uint32_t codePoint)
{
    if (codePoint < 0x80) {
        out += static_cast<char>(codePoint);
    } else if (codePoint < 0x800) {
        out += static_cast<char>(0xC0 | (codePoint >> 6));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else if (codePoint < 0x10000) {
        out += static_cast<char>(0xE0 | (codePoint >> 12));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (codePoint >> 18));
        out += static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    }
}

bool isHighSurrogate(uint32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool isLowSurrogate(uint32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// Decodes one UTF-8 sequence at text[i]; false for anything that is not
// shortest-form UTF-8 of a scalar value.
bool decodeUtf8(const std::string& text, size_t& i, uint32_t& codePoint)
{
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    unsigned char lead = byte(i);
    size_t length = 0;
    uint32_t minimum = 0;
    if (lead < 0x80) {
        codePoint = lead;
        i += 1;
        return true;
    } else if ((lead & 0xE0) == 0xC0) {
        length = 2, codePoint = lead & 0x1F, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, codePoint = lead & 0x0F, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, codePoint = lead & 0x07, minimum = 0x10000;
    } else {
        return false;
    }
    if (i + length > text.size())
        return false;
    for (size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80)
            return false;
        codePoint = (codePoint << 6) | (byte(i + k) & 0x3F);
    }
    if (codePoint < minimum || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
        return false;
    i += length;
    return true;
}

} // namespace

std::string QueloStringUtils::toStdString(const unsigned short* units, unsigned long count)
{
    std::string out;
    if (units == nullptr)
        return out;
    for (unsigned long i = 0; i < count; ++i) {
        uint32_t unit = units[i];
        if (isHighSurrogate(unit) && i + 1 < count && isLowSurrogate(units[i + 1])) {
            appendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (units[i + 1] - 0xDC00u));
            ++i;
        } else if (isHighSurrogate(unit) || isLowSurrogate(unit)) {
            out += ' ';
        } else {
            appendUtf8(out, unit);
        }
    }
    if (out.size() >= 2 && out.back() == '\0')
        out.pop_back();
    return out;
}

std::string QueloStringUtils::toStdString(const unsigned short* units)
{
    if (units == nullptr)
        return std::string();
    for (unsigned long count = 0; count < kMaxZeroSearch; ++count) {
        if (units[count] == 0)
            return toStdString(units, count);
    }
    return std::string();
}

unsigned short* QueloStringUtils::toWideChar(std::string text)
{
    std::vector<unsigned short> units;
    size_t i = 0;
    while (i < text.size()) {
        uint32_t codePoint = 0;
        if (!decodeUtf8(text, i, codePoint)) {
            units.clear();
            break;
        }
        if (codePoint >= 0x10000) {
            codePoint -= 0x10000;
            units.push_back(static_cast<unsigned short>(0xD800 + (codePoint >> 10)));
            units.push_back(static_cast<unsigned short>(0xDC00 + (codePoint & 0x3FF)));
        } else {
            units.push_back(static_cast<unsigned short>(codePoint));
        }
    }
    auto* result = new unsigned short[units.size() + 1];
    for (size_t k = 0; k < units.size(); ++k)
        result[k] = units[k];
    result[units.size()] = 0;
    return result;
}

std::string QueloStringUtils::bin2hex(const unsigned char* bytes, unsigned long count)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(count * 2);
    for (unsigned long i = 0; i < count; ++i) {
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 0x0F];
    }
    return out;
}
