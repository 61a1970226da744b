#include "QueloPBFile.h"

#include "QueloCommon.h"
#include "QueloLogThread.h"
#include "QueloPBFileOOBStream.h"

#include <climits>
#include <new>

using QueloMessages::FileResponseMessage;

QueloMessages::FileResponseMessage QueloPBFile::createFileResponseMessage(unsigned long long requestId,
                                                                          unsigned int inlineTransferMaxSize,
                                                                          QueloPBFileOOBStream** stream)
{
    (void)inlineTransferMaxSize; // the size alone decides between inline and out-of-band
    FileResponseMessage response = startResponse(requestId);
    if (!isValid())
        answerFailure(response, 1);
    else if (contentSize < kInlineLimit)
        answerInline(response);
    else
        answerOutOfBand(response, stream);
    return response;
}

FileResponseMessage QueloPBFile::startResponse(unsigned long long requestId)
{
    FileResponseMessage response;
    response.set_timestamp(QueloCommon::timestamp());
    response.set_requestid(requestId);
    response.set_filename("");
    response.set_filesize(contentSize);
    return response;
}

void QueloPBFile::answerFailure(FileResponseMessage& response, unsigned long long status)
{
    response.set_requeststatus(status);
    response.set_requeststatusmsg(status == 1 ? "Invalid file" : "Failed to open file for reading");
    response.set_transfertype(FileResponseMessage::FileTransferNone);
}

void QueloPBFile::answerInline(FileResponseMessage& response)
{
    std::unique_ptr<char[]> content;
    if (fromDisk && !readDiskFile(content)) {
        answerFailure(response, 2);
        return;
    }
    response.set_requeststatus(0);
    response.set_transfertype(FileResponseMessage::FileTransferInline);
    response.set_filename(displayName);
    response.set_fileencoding(blockCompressed ? QueloMessages::FileEncodingZlib : QueloMessages::FileEncodingBinary);
    if (!fromDisk) {
        response.set_inlinedata(block.get(), blockSize);
        return;
    }
    if (compressRequested) {
        unsigned int packedLength = 0;
        std::unique_ptr<char[]> packed = _deflate(content.get(), static_cast<unsigned int>(contentSize), packedLength);
        if (packed && packedLength > 0) {
            response.set_fileencoding(QueloMessages::FileEncodingZlib);
            response.set_inlinedata(packed.get(), packedLength);
            return;
        }
    }
    response.set_inlinedata(content.get(), contentSize);
}

void QueloPBFile::answerOutOfBand(FileResponseMessage& response, QueloPBFileOOBStream** stream)
{
    // Every out-of-band answer uses up an id, also one that then fails.
    unsigned long long streamId = QueloPBFileOOBStream::takeNextStreamId();
    if (stream == nullptr) {
        QueloLog(LOG_TYPE::ERROR, "QueloPBFile: no place for the stream of \"%s\"", displayName.c_str());
        answerFailure(response, 2);
        return;
    }
    QueloPBFileOOBStream* created = nullptr;
    if (!fromDisk) {
        // A compressed block goes as the one zlib stream it is.
        created = new (std::nothrow) QueloPBFileOOBStream(streamId, block, blockSize);
    } else {
        FILE* file = openForReading(diskPath);
        if (file != nullptr)
            created = new (std::nothrow) QueloPBFileOOBStream(streamId, file, compressRequested);
        if (created == nullptr && file != nullptr)
            fclose(file);
    }
    // A file cut short since it was registered cannot deliver what the answer announces.
    if (created == nullptr || created->size() < (fromDisk ? contentSize : blockSize)) {
        if (created != nullptr)
            QueloLog(LOG_TYPE::WARNING, "QueloPBFile: \"%s\" has shrunk to %llu bytes", diskPath.c_str(), created->size());
        delete created;
        answerFailure(response, 2);
        return;
    }
    if (fromDisk)
        response.set_filename(displayName);
    response.set_fileencoding(blockCompressed ? QueloMessages::FileEncodingZlib : QueloMessages::FileEncodingBinary);
    response.set_requeststatus(0);
    response.set_transfertype(FileResponseMessage::FileTransferOOB);
    response.set_oobstreamid(streamId);
    response.set_oobstreamsize(created->size());
    response.set_oobchunksize(kChunkSize);
    *stream = created;
}

FileResponseMessage* QueloPBFile::createFileResponseMessage(unsigned long long requestId, std::string fileName,
                                                            const char* data, unsigned long length, bool compress)
{
    if (data == nullptr && length > 0) {
        QueloLog(LOG_TYPE::ERROR, "QueloPBFile: no data for inline file \"%s\"", fileName.c_str());
        return nullptr;
    }
    FileResponseMessage* response = new (std::nothrow) FileResponseMessage();
    if (response == nullptr)
        return nullptr;
    response->set_timestamp(QueloCommon::timestamp());
    response->set_requestid(requestId);
    response->set_filename(fileName);
    response->set_filesize(length);
    response->set_requeststatus(0);
    response->set_transfertype(FileResponseMessage::FileTransferInline);
    response->set_fileencoding(QueloMessages::FileEncodingBinary);
    if (compress && length <= UINT_MAX) {
        unsigned int packedLength = 0;
        std::unique_ptr<char[]> packed = _deflate(data, static_cast<unsigned int>(length), packedLength);
        if (packed && packedLength > 0) {
            response->set_fileencoding(QueloMessages::FileEncodingZlib);
            response->set_inlinedata(packed.get(), packedLength);
            return response;
        }
    }
    response->set_inlinedata(length > 0 ? std::string(data, length) : std::string());
    return response;
}
