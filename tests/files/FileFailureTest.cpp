// Files that cannot be served as registered, and received files that lie.
#include "FileTestSupport.h"
#include "QueloLogThread.h"
#include "QueloPBFile.h"
#include "QueloPBFileOOBStream.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string>

using namespace QueloMessages;
using FileTest::sampleBytes;

namespace {

FileResponseMessage received(const std::string& data, FileEncoding encoding, uint64_t claimedSize)
{
    FileResponseMessage message;
    message.set_timestamp(0);
    message.set_requestid(0);
    message.set_requeststatus(0);
    message.set_filename("in.bin");
    message.set_filesize(claimedSize);
    message.set_fileencoding(encoding);
    message.set_transfertype(FileResponseMessage::FileTransferInline);
    message.set_inlinedata(data);
    return message;
}

// A failed answer carries no data, no name and no stream.
void expectFailure(QueloPBFile& file, uint64_t status, const std::string& text)
{
    QueloPBFileOOBStream* stream = nullptr;
    FileResponseMessage response = file.createFileResponseMessage(5, 16384, &stream);
    EXPECT_EQ(nullptr, stream);
    delete stream;
    EXPECT_EQ(status, response.requeststatus());
    EXPECT_EQ(text, response.requeststatusmsg());
    EXPECT_EQ(FileResponseMessage::FileTransferNone, response.transfertype());
    EXPECT_EQ(5u, response.requestid());
    EXPECT_EQ("", response.filename());
    EXPECT_FALSE(response.has_inlinedata());
    EXPECT_FALSE(response.has_oobstreamid());
}

} // namespace

TEST(ReceivedFile, AZlibBombIsRefusedAndLogged)
{
    const uint64_t hundredMiB = 100ull << 20;
    std::string bomb = FileTest::zlibOfZeros(hundredMiB);
    ASSERT_LT(bomb.size(), 1000000u);

    QueloTest::TempHome home;
    auto* logger = new QueloLogThread;
    testing::internal::CaptureStdout();
    // Claiming the true size does not help: 64 MiB is the most ever inflated.
    for (uint64_t claim : {hundredMiB, uint64_t(1000)}) {
        QueloPBFile file(received(bomb, FileEncodingZlib, claim));
        EXPECT_FALSE(file.isValid());
        EXPECT_EQ(0u, file.size());
        EXPECT_EQ(nullptr, file.bytes());
        expectFailure(file, 1, "Invalid file");
    }
    std::string output = testing::internal::GetCapturedStdout();
    delete logger;
    EXPECT_NE(std::string::npos, output.find("refused received file \"in.bin\"")) << output;

    unsigned int length = 0;
    EXPECT_EQ(nullptr, QueloPBFile::_inflate(bomb.data(), bomb.size(), length));
    EXPECT_EQ(0u, length);
}

// A receiver that knows how large its files can be inflates no further,
// whatever the sender declares; a receiver without one keeps the general
// limit.
TEST(ReceivedFile, AReceiversLimitBoundsTheInflation)
{
    const uint64_t limit = 1ull << 20;
    const uint64_t far = 100ull << 20;
    const std::string atLimit = FileTest::zlibOfZeros(limit);
    const std::string pastLimit = FileTest::zlibOfZeros(limit + 1);
    const std::string farPast = FileTest::zlibOfZeros(far);
    struct Case {
        const char* name;
        const std::string& bytes;
        uint64_t claim;
        bool limited;
        bool valid;
        uint64_t size;
    } cases[] = {
        {"at the limit", atLimit, limit, true, true, limit},
        {"at the limit, claims more", atLimit, far, true, true, limit},
        {"one byte past", pastLimit, limit + 1, true, false, 0},
        {"far past, claims it all", farPast, far, true, false, 0},
        {"one byte past, no limit of the receiver", pastLimit, limit + 1, false, true, limit + 1},
    };
    QueloTest::TempHome home;
    auto* logger = new QueloLogThread;
    testing::internal::CaptureStdout();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FileResponseMessage message = received(c.bytes, FileEncodingZlib, c.claim);
        std::unique_ptr<QueloPBFile> file =
            c.limited ? std::make_unique<QueloPBFile>(message, limit) : std::make_unique<QueloPBFile>(message);
        EXPECT_EQ(c.valid, file->isValid());
        EXPECT_EQ(c.size, file->size());
        if (c.valid) {
            ASSERT_NE(nullptr, file->bytes());
            EXPECT_EQ(std::string(c.size, '\0'), std::string(file->bytes(), file->size()));
        } else {
            EXPECT_EQ(nullptr, file->bytes());
        }
    }
    std::string output = testing::internal::GetCapturedStdout();
    delete logger;
    // The refusals name the receiver's limit, not what the sender claimed.
    EXPECT_NE(std::string::npos, output.find("does not inflate within 1048576 bytes")) << output;
    EXPECT_EQ(std::string::npos, output.find("does not inflate within 104857600 bytes")) << output;
}

TEST(ReceivedFile, SizeIsWhatReallyArrived)
{
    std::string data = sampleBytes(10);
    std::string packed = FileTest::zlibCompress(data);
    struct Case {
        const char* name;
        std::string bytes;
        FileEncoding encoding;
        uint64_t claim;
        bool valid;
        uint64_t size;
    } cases[] = {
        {"plain, claims more", data, FileEncodingBinary, 1000, true, 10},
        {"plain, claims less", data, FileEncodingBinary, 3, true, 10},
        {"zlib, claims more", packed, FileEncodingZlib, 1000, true, 10},
        {"zlib, honest", packed, FileEncodingZlib, 10, true, 10},
        {"zlib, claims less", packed, FileEncodingZlib, 9, false, 0},
        {"zlib, claims nothing", packed, FileEncodingZlib, 0, false, 0},
        {"zlib, truncated", packed.substr(0, packed.size() - 3), FileEncodingZlib, 10, false, 0},
        {"zlib, corrupt", "not zlib at all", FileEncodingZlib, 10, false, 0},
        {"zlib, empty stream", FileTest::zlibCompress(""), FileEncodingZlib, 0, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QueloPBFile file(received(c.bytes, c.encoding, c.claim));
        EXPECT_EQ(c.valid, file.isValid());
        EXPECT_EQ(c.size, file.size());
        if (!c.valid) {
            EXPECT_EQ(nullptr, file.bytes());
            continue;
        }
        ASSERT_NE(nullptr, file.bytes());
        EXPECT_EQ(c.size == 0 ? "" : data, std::string(file.bytes(), file.size()));
        // Passed on, it announces the real size.
        QueloPBFileOOBStream* stream = nullptr;
        FileResponseMessage response = file.createFileResponseMessage(1, 0, &stream);
        EXPECT_EQ(nullptr, stream);
        EXPECT_EQ(c.size, response.filesize());
        EXPECT_EQ(c.bytes, response.inlinedata());
    }
}

TEST(DiskFile, MissingOrUnreadableFilesAreInvalid)
{
    QueloTest::TempHome home;
    std::string locked = home.path() + "/locked";
    QueloTest::writeFile(locked, sampleBytes(100));
    chmod(locked.c_str(), 0);
    std::vector<std::string> paths = {"", home.path() + "/missing", home.path()};
    if (geteuid() != 0) // root reads a file whatever its mode
        paths.push_back(locked);
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        QueloPBFile file("x", path, false);
        EXPECT_FALSE(file.isValid());
        EXPECT_EQ(nullptr, file.bytes());
        expectFailure(file, 1, "Invalid file");
    }
}

TEST(DiskFile, DeletedOrTruncatedAfterRegistrationIsAFailure)
{
    QueloTest::TempHome home;
    std::string path = home.path() + "/f";
    for (size_t size : {20, 100000}) {
        for (bool deleted : {true, false}) {
            SCOPED_TRACE(std::to_string(size) + (deleted ? " deleted" : " truncated"));
            QueloTest::writeFile(path, sampleBytes(size));
            for (bool compress : {false, true}) {
                QueloPBFile file("f", path, compress);
                ASSERT_TRUE(file.isValid());
                if (deleted)
                    unlink(path.c_str());
                else
                    ASSERT_EQ(0, truncate(path.c_str(), size / 2));
                expectFailure(file, 2, "Failed to open file for reading");
                EXPECT_EQ(nullptr, file.bytes());
                QueloTest::writeFile(path, sampleBytes(size));
            }
        }
    }
}

TEST(DiskFile, AShortReadEndsTheChunkStream)
{
    QueloTest::TempHome home;
    std::string path = home.path() + "/f";
    std::string data = sampleBytes(150000);
    for (size_t cut : {60000, 49152, 0}) {
        SCOPED_TRACE(cut);
        QueloTest::writeFile(path, data);
        QueloPBFile file("f", path, false);
        QueloPBFileOOBStream* stream = nullptr;
        FileResponseMessage response = file.createFileResponseMessage(1, 0, &stream);
        ASSERT_NE(nullptr, stream);
        std::unique_ptr<QueloPBFileOOBStream> owned(stream);
        ASSERT_EQ(0, truncate(path.c_str(), cut));
        FileTest::Reassembled got = FileTest::reassemble(response, *stream, 10);
        EXPECT_TRUE(got.ended);
        EXPECT_TRUE(got.bytes == data.substr(0, cut));
        EXPECT_LE(got.chunkLengths.size(), 2u);
    }
}

// A FIFO swapped in for a registered file must not stall the answer: the
// caller holds the file registry's lock.
TEST(FileFailure, FifoInPlaceOfTheFileIsRefusedWithoutBlocking)
{
    QueloTest::TempHome home;
    std::string path = home.path() + "/menu.json";
    QueloTest::writeFile(path, std::string(100, 'm'));
    QueloPBFile file("menu.json", path, false);
    ASSERT_TRUE(file.isValid());
    ASSERT_EQ(unlink(path.c_str()), 0);
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    alarm(10); // a blocking open would hang here; end the test instead
    expectFailure(file, 2, "Failed to open file for reading");
    alarm(0);
}
