#pragma once

#include "QueloMessages.pb.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

class QueloPBFileOOBStream;

// One file that a tablet can fetch: a file on disk or a block of memory. It
// builds the answer to a request for it: small files go inline, larger ones
// as a stream of out-of-band chunks. Not thread-safe; the owner locks.
class QueloPBFile {
public:
    // Files shorter than this travel inline.
    static constexpr unsigned long long kInlineLimit = 33;
    // The most bytes of a stream that one chunk carries (before compression).
    static constexpr unsigned long long kChunkSize = 49152;
    // No inflation ever produces more than this.
    static constexpr unsigned long long kMaxInflatedSize = 64ull * 1024 * 1024;

    // A file on disk; its validity and size are taken at once.
    QueloPBFile(std::string name, std::string path, bool compress);
    // A block of memory, copied (and compressed once when asked).
    QueloPBFile(std::string name, const char* data, unsigned long length, bool compress);
    // A received inline file. Compressed data is inflated here, bounded by the
    // size the message declares; size() is the length really received.
    explicit QueloPBFile(const QueloMessages::FileResponseMessage& message);
    // The same, for a receiver that knows how large its files can be: the data
    // is never inflated past inflateLimit bytes, whatever the message declares.
    QueloPBFile(const QueloMessages::FileResponseMessage& message, unsigned long long inflateLimit);
    ~QueloPBFile();
    QueloPBFile(const QueloPBFile&) = delete;
    QueloPBFile& operator=(const QueloPBFile&) = delete;

    bool isValid();
    unsigned long long size();
    // The whole content, owned by this object, size() bytes long; null when it
    // cannot be read or inflated.
    char* bytes();

    // The answer to one request. When it is out-of-band a new stream is stored
    // in *stream; the caller owns it and sends its chunks. The inline size
    // limit of the requester does not change the answer.
    QueloMessages::FileResponseMessage createFileResponseMessage(unsigned long long requestId,
                                                                 unsigned int inlineTransferMaxSize,
                                                                 QueloPBFileOOBStream** stream);

    // A whole block as one inline answer of any size; the caller deletes it.
    static QueloMessages::FileResponseMessage* createFileResponseMessage(unsigned long long requestId,
                                                                         std::string fileName,
                                                                         const char* data,
                                                                         unsigned long length,
                                                                         bool compress);

    // zlib at its default level; null when compression fails.
    static std::unique_ptr<char[]> _deflate(const char* data, unsigned int length, unsigned int& outLength);
    // One whole zlib stream; null when it is corrupt, truncated or would
    // inflate to more than limit bytes.
    static std::unique_ptr<char[]> _inflate(const char* data, unsigned int length, unsigned int& outLength,
                                            unsigned long long limit = kMaxInflatedSize);

private:
    QueloMessages::FileResponseMessage startResponse(unsigned long long requestId);
    void answerFailure(QueloMessages::FileResponseMessage& response, unsigned long long status);
    void answerInline(QueloMessages::FileResponseMessage& response);
    void answerOutOfBand(QueloMessages::FileResponseMessage& response, QueloPBFileOOBStream** stream);
    bool measureDiskFile();
    bool readDiskFile(std::unique_ptr<char[]>& content);
    bool takeBlock(const char* data, unsigned long length);
    bool takeCompressedBlock(const std::string& data, unsigned long long declaredSize, unsigned long long inflateLimit);
    static FILE* openForReading(const std::string& path);

    bool compressRequested = false;
    std::string displayName;
    std::string diskPath;
    unsigned long long contentSize = 0;
    bool blockCompressed = false;
    // Never changed once made: out-of-band streams share it instead of copying.
    std::shared_ptr<char[]> block;
    uint32_t blockSize = 0;
    bool validityChecked = false;
    bool validFile = false;
    std::unique_ptr<char[]> cachedBytes;
    // Set by the disk constructor; an empty path still names a (bad) disk file.
    bool fromDisk = false;
};
