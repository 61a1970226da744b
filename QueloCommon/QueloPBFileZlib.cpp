#include "QueloPBFile.h"

#include "QueloLogThread.h"

#include <zlib.h>

#include <climits>
#include <cstring>
#include <new>

std::unique_ptr<char[]> QueloPBFile::_deflate(const char* data, unsigned int length, unsigned int& outLength)
{
    outLength = 0;
    static const char empty = 0;
    uLongf packedLength = compressBound(length);
    std::unique_ptr<char[]> packed(new (std::nothrow) char[packedLength]);
    if (!packed)
        return nullptr;
    const Bytef* source = reinterpret_cast<const Bytef*>(data != nullptr ? data : &empty);
    if (compress2(reinterpret_cast<Bytef*>(packed.get()), &packedLength, source, length, Z_DEFAULT_COMPRESSION) != Z_OK)
        return nullptr;
    outLength = static_cast<unsigned int>(packedLength);
    return packed;
}

namespace {

// Runs one whole zlib stream through a small window, handing each window's
// output to sink; false when the data is corrupt or truncated, or when sink
// says stop.
template <typename Sink>
bool inflateThrough(const char* data, unsigned int length, Sink sink)
{
    z_stream stream;
    memset(&stream, 0, sizeof(stream));
    if (inflateInit(&stream) != Z_OK)
        return false;
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
    stream.avail_in = length;
    char window[4096];
    bool ended = false;
    for (;;) {
        stream.next_out = reinterpret_cast<Bytef*>(window);
        stream.avail_out = sizeof(window);
        int status = inflate(&stream, Z_NO_FLUSH);
        // Anything else is corrupt or truncated data, or a pass without progress.
        if (status != Z_OK && status != Z_STREAM_END) {
            QueloLog(LOG_TYPE::WARNING, "QueloPBFile: zlib data does not inflate (%d)", status);
            break;
        }
        if (!sink(window, sizeof(window) - stream.avail_out))
            break;
        if (status == Z_STREAM_END) {
            ended = true;
            break;
        }
    }
    inflateEnd(&stream);
    return ended;
}

} // namespace

// Two passes: the first only counts, so data that inflates past the limit
// costs no memory, and the second fills an array of the length counted.
std::unique_ptr<char[]> QueloPBFile::_inflate(const char* data, unsigned int length, unsigned int& outLength,
                                              unsigned long long limit)
{
    outLength = 0;
    if (data == nullptr)
        return nullptr;
    if (limit > UINT_MAX)
        limit = UINT_MAX; // the length is handed back in 32 bits
    unsigned long long total = 0;
    bool counted = inflateThrough(data, length, [&total, limit](const char*, size_t produced) {
        total += produced;
        return total <= limit;
    });
    if (total > limit) {
        QueloLog(LOG_TYPE::ERROR, "QueloPBFile: zlib data inflates past %llu bytes; refused", limit);
        return nullptr;
    }
    if (!counted)
        return nullptr;
    std::unique_ptr<char[]> result(new (std::nothrow) char[total > 0 ? total : 1]);
    if (!result) {
        QueloLog(LOG_TYPE::ERROR, "QueloPBFile: no memory to inflate %u bytes", length);
        return nullptr;
    }
    unsigned long long filled = 0;
    bool inflated = inflateThrough(data, length, [&result, &filled, total](const char* window, size_t produced) {
        if (filled + produced > total)
            return false;
        memcpy(result.get() + filled, window, produced);
        filled += produced;
        return true;
    });
    if (!inflated || filled != total)
        return nullptr;
    outLength = static_cast<unsigned int>(total);
    return result;
}
