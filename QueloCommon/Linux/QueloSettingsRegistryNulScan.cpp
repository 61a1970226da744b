#include "QueloSettingsRegistryNulScan.h"

#include <cstdint>
#include <cstring>

namespace {

const char kBinaryMagic[] = "bplist00";
const size_t kTrailerBytes = 32;

struct Reader {
    const std::string& bytes;

    bool has(uint64_t pos, uint64_t count) const { return pos <= bytes.size() && count <= bytes.size() - pos; }

    uint64_t bigEndian(uint64_t pos, unsigned size) const
    {
        uint64_t value = 0;
        for (unsigned i = 0; i < size; ++i)
            value = (value << 8) | static_cast<unsigned char>(bytes[pos + i]);
        return value;
    }

    // A string object's character count and where its characters start;
    // false when the object is not laid out as one.
    bool stringExtent(uint64_t pos, uint64_t& count, uint64_t& start) const
    {
        count = static_cast<unsigned char>(bytes[pos]) & 0x0F;
        start = pos + 1;
        if (count != 0x0F)
            return true;
        if (!has(start, 1) || (static_cast<unsigned char>(bytes[start]) & 0xF0) != 0x10)
            return false;
        unsigned size = 1u << (static_cast<unsigned char>(bytes[start]) & 0x0F);
        if (size > 8 || !has(start + 1, size))
            return false;
        count = bigEndian(start + 1, size);
        start += 1 + size;
        return true;
    }

    bool objectHoldsNul(uint64_t pos) const
    {
        unsigned kind = static_cast<unsigned char>(bytes[pos]) >> 4;
        if (kind != 0x5 && kind != 0x6)
            return false;
        uint64_t count = 0;
        uint64_t start = 0;
        if (!stringExtent(pos, count, start))
            return false;
        unsigned unit = kind == 0x5 ? 1 : 2;
        if (count > bytes.size() / unit || !has(start, count * unit))
            return false;
        for (uint64_t i = 0; i < count; ++i)
            if (bigEndian(start + i * unit, unit) == 0)
                return true;
        return false;
    }
};

bool binaryHoldsNul(const std::string& contents)
{
    Reader reader { contents };
    if (contents.size() < strlen(kBinaryMagic) + kTrailerBytes)
        return false;
    uint64_t trailer = contents.size() - kTrailerBytes;
    unsigned offsetSize = static_cast<unsigned char>(contents[trailer + 6]);
    uint64_t objects = reader.bigEndian(trailer + 8, 8);
    uint64_t table = reader.bigEndian(trailer + 24, 8);
    if (offsetSize == 0 || offsetSize > 8 || objects > contents.size() || !reader.has(table, objects * offsetSize))
        return false;
    for (uint64_t i = 0; i < objects; ++i) {
        uint64_t offset = reader.bigEndian(table + i * offsetSize, offsetSize);
        if (reader.has(offset, 1) && reader.objectHoldsNul(offset))
            return true;
    }
    return false;
}

} // namespace

namespace QueloSettingsRegistryNulScan {

bool holdsNul(const std::string& contents)
{
    if (contents.compare(0, strlen(kBinaryMagic), kBinaryMagic) == 0)
        return binaryHoldsNul(contents);
    // XML allows no NUL at all, not even as a reference the parser accepts.
    return contents.find('\0') != std::string::npos;
}

} // namespace QueloSettingsRegistryNulScan
