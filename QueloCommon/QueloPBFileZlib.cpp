#include "QueloPBFile.h"

#include "QueloLogThread.h"

#include <zlib.h>

#include <climits>
#include <cstring>
#include <new>
#include <vector>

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

// Inflates the whole stream into output, never past limit bytes.
bool inflateAll(z_stream& stream, std::vector<char>& output, unsigned long long limit)
{
    char window[4096];
    for (;;) {
        stream.next_out = reinterpret_cast<Bytef*>(window);
        stream.avail_out = sizeof(window);
        int status = inflate(&stream, Z_NO_FLUSH);
        // Anything else is corrupt or truncated data, or a pass without progress.
        if (status != Z_OK && status != Z_STREAM_END) {
            QueloLog(LOG_TYPE::WARNING, "QueloPBFile: zlib data does not inflate (%d)", status);
            return false;
        }
        size_t produced = sizeof(window) - stream.avail_out;
        if (output.size() + produced > limit) {
            QueloLog(LOG_TYPE::ERROR, "QueloPBFile: zlib data inflates past %llu bytes; refused", limit);
            return false;
        }
        output.insert(output.end(), window, window + produced);
        if (status == Z_STREAM_END)
            return true;
    }
}

} // namespace

std::unique_ptr<char[]> QueloPBFile::_inflate(const char* data, unsigned int length, unsigned int& outLength,
                                              unsigned long long limit)
{
    outLength = 0;
    if (data == nullptr)
        return nullptr;
    if (limit > UINT_MAX)
        limit = UINT_MAX; // the length is handed back in 32 bits
    z_stream stream;
    memset(&stream, 0, sizeof(stream));
    if (inflateInit(&stream) != Z_OK)
        return nullptr;
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
    stream.avail_in = length;
    std::vector<char> output;
    bool inflated = false;
    try {
        inflated = inflateAll(stream, output, limit);
    } catch (const std::bad_alloc&) {
        QueloLog(LOG_TYPE::ERROR, "QueloPBFile: no memory to inflate %u bytes", length);
    }
    inflateEnd(&stream);
    if (!inflated)
        return nullptr;
    std::unique_ptr<char[]> result(new (std::nothrow) char[output.empty() ? 1 : output.size()]);
    if (!result)
        return nullptr;
    if (!output.empty())
        memcpy(result.get(), output.data(), output.size());
    outLength = static_cast<unsigned int>(output.size());
    return result;
}
