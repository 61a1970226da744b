#include "FileTestSupport.h"

#include "QueloPBFileOOBStream.h"
#include "ZlibOfZeros.h"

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
    return QueloTest::zlibOf("", count, Z_BEST_SPEED);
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
