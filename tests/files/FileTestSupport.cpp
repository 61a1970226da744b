#include "FileTestSupport.h"

#include "QueloPBFileOOBStream.h"

#include <gtest/gtest.h>
#include <zlib.h>

namespace FileTest {

std::string sampleBytes(size_t length)
{
    std::string bytes(length, '\0');
    uint32_t state = 12345;
    for (char& byte : bytes) {
        state = state * 1103515245u + 12345u;
        byte = static_cast<char>('a' + ((state >> 16) % 16));
    }
    return bytes;
}

std::string zlibCompress(const std::string& data)
{
    uLongf length = compressBound(data.size());
    std::string packed(length, '\0');
    EXPECT_EQ(Z_OK, compress(reinterpret_cast<Bytef*>(packed.data()), &length,
                             reinterpret_cast<const Bytef*>(data.data()), data.size()));
    packed.resize(length);
    return packed;
}

std::string zlibInflate(const std::string& data, size_t capacity)
{
    std::string output(capacity, '\0');
    uLongf length = capacity;
    int status = uncompress(reinterpret_cast<Bytef*>(output.data()), &length,
                            reinterpret_cast<const Bytef*>(data.data()), data.size());
    EXPECT_EQ(Z_OK, status);
    output.resize(status == Z_OK ? length : 0);
    return output;
}

std::string zlibOfZeros(size_t count)
{
    z_stream stream{};
    deflateInit(&stream, Z_BEST_SPEED);
    std::string zeros(1 << 20, '\0');
    std::string packed;
    char window[65536];
    while (count > 0 || stream.avail_in > 0) {
        if (stream.avail_in == 0) {
            size_t take = std::min(count, zeros.size());
            stream.next_in = reinterpret_cast<Bytef*>(zeros.data());
            stream.avail_in = static_cast<uInt>(take);
            count -= take;
        }
        stream.next_out = reinterpret_cast<Bytef*>(window);
        stream.avail_out = sizeof(window);
        deflate(&stream, Z_NO_FLUSH);
        packed.append(window, sizeof(window) - stream.avail_out);
    }
    int status = Z_OK;
    while (status != Z_STREAM_END) {
        stream.next_out = reinterpret_cast<Bytef*>(window);
        stream.avail_out = sizeof(window);
        status = deflate(&stream, Z_FINISH);
        packed.append(window, sizeof(window) - stream.avail_out);
    }
    deflateEnd(&stream);
    return packed;
}

Reassembled reassemble(const QueloMessages::FileResponseMessage& response, QueloPBFileOOBStream& stream,
                       size_t maxChunks)
{
    Reassembled result;
    std::string joined;
    for (size_t i = 0; i < maxChunks && !stream.eof(); ++i) {
        QueloMessages::FileResponseOOBChunk chunk = stream.nextChunk();
        EXPECT_EQ(response.oobstreamid(), chunk.streamid());
        EXPECT_FALSE(chunk.has_payloadchunkcount());
        std::string data = chunk.inlinedata();
        if (chunk.fileencoding() == QueloMessages::FileEncodingZlib)
            data = zlibInflate(data, response.oobchunksize());
        EXPECT_LE(data.size(), response.oobchunksize());
        result.chunkLengths.push_back(data.size());
        result.chunkEncodings.push_back(chunk.fileencoding());
        joined += data;
    }
    result.ended = stream.eof();
    // Past the end a chunk carries the stream id and no data.
    QueloMessages::FileResponseOOBChunk last = stream.nextChunk();
    EXPECT_EQ(response.oobstreamid(), last.streamid());
    EXPECT_FALSE(last.has_inlinedata());
    if (response.fileencoding() == QueloMessages::FileEncodingZlib)
        joined = zlibInflate(joined, response.filesize());
    result.bytes = joined;
    return result;
}

} // namespace FileTest
