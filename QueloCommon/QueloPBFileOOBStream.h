#pragma once

#include "QueloMessages.pb.h"

#include <cstdint>
#include <cstdio>
#include <memory>

// The chunks of one out-of-band file answer, read (and compressed) one at a
// time while they are sent. Belongs to the one connection that sends it.
class QueloPBFileOOBStream {
public:
    // Takes over an open file; the stream carries its length as it is now.
    // Each chunk is compressed on its own when compressChunks is set.
    QueloPBFileOOBStream(unsigned long long id, FILE* file, bool compressChunks);
    // Copies the data; its chunks carry it as it is (a compressed block goes
    // as the one zlib stream it already is).
    QueloPBFileOOBStream(unsigned long long id, const char* data, unsigned int length, bool compressChunks);
    // Shares data that nobody changes while the stream lives; chunks carry it as it is.
    QueloPBFileOOBStream(unsigned long long id, std::shared_ptr<const char[]> data, unsigned int length);
    ~QueloPBFileOOBStream();
    QueloPBFileOOBStream(const QueloPBFileOOBStream&) = delete;
    QueloPBFileOOBStream& operator=(const QueloPBFileOOBStream&) = delete;

    // True once every chunk has been handed out, or a read came up short.
    bool eof();
    // The next chunk; at the end, a chunk that carries only the stream id.
    QueloMessages::FileResponseOOBChunk nextChunk();

    unsigned long long streamId() const { return id; }
    unsigned long long size() const { return streamSize; }
    unsigned long long maxChunkSize() const { return chunkSize; }

    // The next stream id of this process: 1, 2, 3, ...
    static unsigned long long takeNextStreamId();

private:
    void nextFileChunk(QueloMessages::FileResponseOOBChunk& chunk);
    void nextBufferChunk(QueloMessages::FileResponseOOBChunk& chunk);
    void setChunkData(QueloMessages::FileResponseOOBChunk& chunk, const char* data, unsigned int length);

    bool compressChunks = false;
    unsigned long long id = 0;
    unsigned long long chunkSize = 49152; // QueloPBFile::kChunkSize
    unsigned long long streamSize = 0;
    FILE* sourceFile = nullptr;
    unsigned long long sourceFileSize = 0;
    std::shared_ptr<const char[]> sourceBuffer;
    unsigned int sourceBufferSize = 0;
    // 64 bits wide so files of 4 GiB and more still come to an end.
    unsigned long long sentBytes = 0;
    bool readFailed = false;
};
