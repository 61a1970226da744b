// The files tablets may fetch, by reference number.
#include "QueloServer.h"

#include "QueloAnalyticsThread.h"
#include "QueloCommon.h"
#include "QueloLogThread.h"
#include "QueloPBFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

// Opening a FIFO for reading waits for a writer, and a device may never
// answer: dispatch would stall with the core's locks held. The path is
// looked at first and then opened without blocking, so only a regular file
// gets through.
bool isRegularFile(const std::string& path)
{
    struct stat status {};
    if (path.empty() || stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode))
        return false;
    int descriptor = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (descriptor < 0)
        return false;
    bool regular = fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode);
    close(descriptor);
    return regular;
}

const char* const kFileNotFound = "File with this fileRef was not found";

} // namespace

unsigned QueloServer::registerFile(std::string name, std::string path, bool compress)
{
    if (!isRegularFile(path)) {
        QueloLog(LOG_TYPE::WARNING, "Not registering \"%s\": not a readable regular file", path.c_str());
        return 0;
    }
    return registerFileAndTakeOwnership(new QueloPBFile(name, path, compress));
}

unsigned QueloServer::registerFile(std::string name, char* bytes, unsigned long length, bool compress)
{
    if (bytes == nullptr && length != 0) {
        QueloLog(LOG_TYPE::WARNING, "Not registering \"%s\": no data for %lu bytes", name.c_str(), length);
        return 0;
    }
    return registerFileAndTakeOwnership(new QueloPBFile(name, bytes, length, compress));
}

unsigned QueloServer::registerFileAndTakeOwnership(QueloPBFile* file)
{
    if (file == nullptr)
        return 0;
    std::lock_guard<std::recursive_mutex> guard(fileLock);
    if (!file->isValid()) {
        delete file;
        return 0;
    }
    ++lastFileRef;
    files.push_back(QueloPBFileEntry{lastFileRef, file});
    return lastFileRef;
}

QueloPBFile* QueloServer::fileWithReference(unsigned fileRef)
{
    std::lock_guard<std::recursive_mutex> guard(fileLock);
    for (const QueloPBFileEntry& entry : files) {
        if (entry.fileRef == fileRef)
            return entry.file;
    }
    return nullptr;
}

bool QueloServer::copyFileBytes(unsigned fileRef, std::string& bytes)
{
    std::lock_guard<std::recursive_mutex> guard(fileLock);
    QueloPBFile* file = fileWithReference(fileRef);
    char* content = file == nullptr ? nullptr : file->bytes();
    if (content == nullptr)
        return false;
    bytes.assign(content, static_cast<size_t>(file->size()));
    return true;
}

bool QueloServer::deRegisterFile(unsigned fileRef)
{
    std::lock_guard<std::recursive_mutex> guard(fileLock);
    for (auto entry = files.begin(); entry != files.end(); ++entry) {
        if (entry->fileRef == fileRef) {
            delete entry->file;
            files.erase(entry);
            return true;
        }
    }
    return false;
}

void QueloServer::releaseAllFiles()
{
    std::lock_guard<std::recursive_mutex> guard(fileLock);
    while (!files.empty())
        deRegisterFile(files.front().fileRef);
}

QueloMessages::FileResponseMessage QueloServer::handleFileRequestMessage(QueloMessages::FileRequestMessage& request,
                                                                         QueloPBStream::QueloPBStreamMessage&,
                                                                         QueloPBFileOOBStream** stream,
                                                                         unsigned deviceId)
{
    // The file is used under the registry's lock for the whole answer.
    std::lock_guard<std::recursive_mutex> guard(fileLock);
    QueloPBFile* file = fileWithReference(request.fileref());
    if (file == nullptr) {
        QueloMessages::FileResponseMessage response;
        response.set_timestamp(QueloCommon::timestamp());
        response.set_requestid(request.requestid());
        response.set_requeststatus(2);
        response.set_requeststatusmsg(kFileNotFound);
        response.set_filename("");
        response.set_filesize(0);
        response.set_transfertype(QueloMessages::FileResponseMessage::FileTransferNone);
        return response;
    }
    QueloAnalyticsThread::CountAction("file_request_messages", "system", static_cast<int>(deviceId));
    return file->createFileResponseMessage(request.requestid(), request.inlinetransfermaxsize(), stream);
}
