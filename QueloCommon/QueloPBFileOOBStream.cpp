#include "QueloPBFileOOBStream.h"

#include "QueloLogThread.h"
#include "QueloPBFile.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>
#include <sys/types.h>

namespace {
std::atomic<unsigned long long> lastStreamId{0};
}

unsigned long long QueloPBFileOOBStream::takeNextStreamId()
{
    return ++lastStreamId;
}

QueloPBFileOOBStream::QueloPBFileOOBStream(unsigned long long id, FILE* file, bool compressChunks)
    : compressChunks(compressChunks), id(id), sourceFile(file)
{
    if (sourceFile == nullptr) {
        QueloLog(LOG_TYPE::ERROR, "QueloPBFileOOBStream %llu: no file", id);
        return;
    }
    off_t end = fseeko(sourceFile, 0, SEEK_END) == 0 ? ftello(sourceFile) : -1;
    rewind(sourceFile);
    if (end < 0) {
        QueloLog(LOG_TYPE::WARNING, "QueloPBFileOOBStream %llu: cannot measure its file", id);
        end = 0;
    }
    sourceFileSize = static_cast<unsigned long long>(end);
    streamSize = sourceFileSize;
}

QueloPBFileOOBStream::QueloPBFileOOBStream(unsigned long long id, const char* data, unsigned int length,
                                           bool compressChunks)
    : compressChunks(compressChunks), id(id)
{
    if (data == nullptr && length > 0) {
        QueloLog(LOG_TYPE::ERROR, "QueloPBFileOOBStream %llu: no data", id);
        return;
    }
    std::shared_ptr<char[]> copy(new (std::nothrow) char[length > 0 ? length : 1]);
    if (!copy) {
        QueloLog(LOG_TYPE::ERROR, "QueloPBFileOOBStream %llu: no memory for %u bytes", id, length);
        return;
    }
    if (length > 0)
        memcpy(copy.get(), data, length);
    sourceBuffer = std::move(copy);
    sourceBufferSize = length;
    streamSize = length;
}

QueloPBFileOOBStream::QueloPBFileOOBStream(unsigned long long id, std::shared_ptr<const char[]> data,
                                           unsigned int length)
    : id(id)
{
    if (!data) {
        QueloLog(LOG_TYPE::ERROR, "QueloPBFileOOBStream %llu: no data", id);
        return;
    }
    sourceBuffer = std::move(data);
    sourceBufferSize = length;
    streamSize = length;
}

QueloPBFileOOBStream::~QueloPBFileOOBStream()
{
    if (sourceFile != nullptr)
        fclose(sourceFile);
}

bool QueloPBFileOOBStream::eof()
{
    if (readFailed)
        return true;
    return sentBytes >= (sourceFile != nullptr ? sourceFileSize : sourceBufferSize);
}

QueloMessages::FileResponseOOBChunk QueloPBFileOOBStream::nextChunk()
{
    QueloMessages::FileResponseOOBChunk chunk;
    chunk.set_streamid(id);
    if (sourceFile != nullptr) {
        chunk.set_fileencoding(QueloMessages::FileEncodingBinary);
        if (!eof())
            nextFileChunk(chunk);
    } else if (!eof()) {
        nextBufferChunk(chunk);
    }
    return chunk;
}

// A read that comes up short (the file shrank) ends the stream: what was read
// still goes out, and the sender stops asking.
void QueloPBFileOOBStream::nextFileChunk(QueloMessages::FileResponseOOBChunk& chunk)
{
    size_t wanted = static_cast<size_t>(std::min(chunkSize, sourceFileSize - sentBytes));
    std::unique_ptr<char[]> buffer(new (std::nothrow) char[wanted]);
    size_t readCount = buffer ? fread(buffer.get(), 1, wanted, sourceFile) : 0;
    if (readCount < wanted) {
        QueloLog(LOG_TYPE::WARNING, "QueloPBFileOOBStream %llu: read %zu of %zu bytes; the stream ends", id, readCount,
                 wanted);
        readFailed = true;
    }
    if (readCount > 0)
        setChunkData(chunk, buffer.get(), static_cast<unsigned int>(readCount));
    sentBytes += readCount;
}

void QueloPBFileOOBStream::nextBufferChunk(QueloMessages::FileResponseOOBChunk& chunk)
{
    unsigned long long wanted = std::min(chunkSize, sourceBufferSize - sentBytes);
    chunk.set_inlinedata(sourceBuffer.get() + sentBytes, static_cast<size_t>(wanted));
    sentBytes += wanted;
}

void QueloPBFileOOBStream::setChunkData(QueloMessages::FileResponseOOBChunk& chunk, const char* data, unsigned int length)
{
    if (compressChunks) {
        unsigned int packedLength = 0;
        std::unique_ptr<char[]> packed = QueloPBFile::_deflate(data, length, packedLength);
        if (packed && packedLength > 0) {
            chunk.set_fileencoding(QueloMessages::FileEncodingZlib);
            chunk.set_inlinedata(packed.get(), packedLength);
            return;
        }
    }
    chunk.set_inlinedata(data, length);
}
