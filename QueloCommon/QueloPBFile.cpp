#include "QueloPBFile.h"

#include "QueloLogThread.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <new>

QueloPBFile::QueloPBFile(std::string name, std::string path, bool compress)
    : compressRequested(compress), displayName(std::move(name)), diskPath(std::move(path)), fromDisk(true)
{
    isValid();
}

QueloPBFile::QueloPBFile(std::string name, const char* data, unsigned long length, bool compress)
    : compressRequested(compress), displayName(std::move(name))
{
    validityChecked = true;
    if ((data == nullptr && length > 0) || length > UINT_MAX) {
        QueloLog(LOG_TYPE::ERROR, "QueloPBFile: refused block \"%s\" of %lu bytes", displayName.c_str(), length);
        return;
    }
    contentSize = length;
    if (compress) {
        unsigned int packedLength = 0;
        std::unique_ptr<char[]> packed = _deflate(data, static_cast<unsigned int>(length), packedLength);
        if (packed && packedLength > 0) {
            block = std::move(packed);
            blockSize = packedLength;
            blockCompressed = true;
            validFile = true;
            return;
        }
    }
    validFile = takeBlock(data, length);
}

QueloPBFile::QueloPBFile(const QueloMessages::FileResponseMessage& message)
    : QueloPBFile(message, kMaxInflatedSize)
{
}

QueloPBFile::QueloPBFile(const QueloMessages::FileResponseMessage& message, unsigned long long inflateLimit)
    : displayName(message.filename())
{
    validityChecked = true;
    const std::string& data = message.inlinedata();
    if (message.fileencoding() == QueloMessages::FileEncodingZlib) {
        validFile = takeCompressedBlock(data, message.filesize(), inflateLimit);
        return;
    }
    if (message.filesize() != data.size()) {
        QueloLog(LOG_TYPE::WARNING, "QueloPBFile: received file \"%s\" claims %llu bytes but carries %zu",
                 displayName.c_str(), static_cast<unsigned long long>(message.filesize()), data.size());
    }
    contentSize = data.size();
    validFile = takeBlock(data.data(), data.size());
}

QueloPBFile::~QueloPBFile() = default;

// Keeps a copy of the data as the block; an empty block still has an array.
bool QueloPBFile::takeBlock(const char* data, unsigned long length)
{
    block.reset(new (std::nothrow) char[length > 0 ? length : 1]);
    if (!block) {
        QueloLog(LOG_TYPE::ERROR, "QueloPBFile: no memory for \"%s\" (%lu bytes)", displayName.c_str(), length);
        contentSize = 0;
        return false;
    }
    if (length > 0)
        memcpy(block.get(), data, length);
    blockSize = static_cast<uint32_t>(length);
    return true;
}

// Inflates received data at once so that size() is what really arrived. The
// declared size bounds the inflation, and so does the receiver's limit: a peer
// cannot make us inflate more than either.
bool QueloPBFile::takeCompressedBlock(const std::string& data, unsigned long long declaredSize,
                                      unsigned long long inflateLimit)
{
    unsigned long long limit = std::min({declaredSize, inflateLimit, kMaxInflatedSize});
    unsigned int inflatedLength = 0;
    std::unique_ptr<char[]> inflated;
    if (data.size() <= UINT_MAX)
        inflated = _inflate(data.data(), static_cast<unsigned int>(data.size()), inflatedLength, limit);
    if (!inflated) {
        QueloLog(LOG_TYPE::ERROR, "QueloPBFile: refused received file \"%s\": its data does not inflate within %llu bytes",
                 displayName.c_str(), limit);
        return false;
    }
    if (inflatedLength != declaredSize) {
        QueloLog(LOG_TYPE::WARNING, "QueloPBFile: received file \"%s\" claims %llu bytes but inflates to %u",
                 displayName.c_str(), declaredSize, inflatedLength);
    }
    if (!takeBlock(data.data(), data.size()))
        return false;
    blockCompressed = true;
    contentSize = inflatedLength;
    cachedBytes = std::move(inflated);
    return true;
}

bool QueloPBFile::isValid()
{
    if (!validityChecked) {
        validityChecked = true;
        validFile = measureDiskFile();
    }
    return validFile;
}

bool QueloPBFile::measureDiskFile()
{
    if (diskPath.empty()) {
        QueloLog(LOG_TYPE::WARNING, "QueloPBFile: \"%s\" has no path", displayName.c_str());
        return false;
    }
    FILE* file = openForReading(diskPath);
    if (file == nullptr)
        return false;
    bool measured = fseeko(file, 0, SEEK_END) == 0;
    off_t end = measured ? ftello(file) : -1;
    fclose(file);
    if (end < 0) {
        QueloLog(LOG_TYPE::WARNING, "QueloPBFile: cannot measure \"%s\"", diskPath.c_str());
        return false;
    }
    contentSize = static_cast<unsigned long long>(end);
    return true;
}

// Only regular files: a folder opens too, but has no content to send. The
// open does not block, so a FIFO or a device swapped in for the file cannot
// stall the caller, who may hold the file registry's lock.
FILE* QueloPBFile::openForReading(const std::string& path)
{
    int descriptor = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0) {
        QueloLog(LOG_TYPE::WARNING, "QueloPBFile: cannot open \"%s\": %s", path.c_str(), strerror(errno));
        return nullptr;
    }
    struct stat status;
    if (fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
        QueloLog(LOG_TYPE::WARNING, "QueloPBFile: \"%s\" is not a regular file", path.c_str());
        close(descriptor);
        return nullptr;
    }
    fcntl(descriptor, F_SETFL, fcntl(descriptor, F_GETFL) & ~O_NONBLOCK);
    FILE* file = fdopen(descriptor, "rb");
    if (file == nullptr)
        close(descriptor);
    return file;
}

unsigned long long QueloPBFile::size()
{
    return contentSize;
}

char* QueloPBFile::bytes()
{
    if (cachedBytes)
        return cachedBytes.get();
    if (!isValid())
        return nullptr;
    if (fromDisk) {
        if (readDiskFile(cachedBytes))
            return cachedBytes.get();
        return nullptr;
    }
    if (!blockCompressed)
        return block.get();
    // Our own compressed block: it inflates to exactly the length compressed.
    unsigned int inflatedLength = 0;
    std::unique_ptr<char[]> inflated = _inflate(block.get(), blockSize, inflatedLength, contentSize);
    if (!inflated || inflatedLength != contentSize) {
        QueloLog(LOG_TYPE::ERROR, "QueloPBFile: block \"%s\" does not inflate", displayName.c_str());
        return nullptr;
    }
    cachedBytes = std::move(inflated);
    return cachedBytes.get();
}

// Reads the registered length; a file that has since shrunk or gone is a
// failure, never a shorter success.
bool QueloPBFile::readDiskFile(std::unique_ptr<char[]>& content)
{
    FILE* file = openForReading(diskPath);
    if (file == nullptr)
        return false;
    content.reset(new (std::nothrow) char[contentSize > 0 ? contentSize : 1]);
    size_t readCount = content ? fread(content.get(), 1, contentSize, file) : 0;
    fclose(file);
    if (!content || readCount != contentSize) {
        QueloLog(LOG_TYPE::WARNING, "QueloPBFile: read %zu of %llu bytes of \"%s\"", readCount, contentSize,
                 diskPath.c_str());
        content.reset();
        return false;
    }
    return true;
}
