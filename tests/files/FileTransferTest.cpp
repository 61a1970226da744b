// Answers to file requests: inline below 33 bytes, chunks of at most 49,152
// bytes above, compressed or not, from disk or from memory.
#include "FileTestSupport.h"
#include "QueloCommon.h"
#include "QueloPBFile.h"
#include "QueloPBFileOOBStream.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <climits>
#include <memory>
#include <string>

using namespace QueloMessages;
using FileTest::sampleBytes;

namespace {

const unsigned long long kChunk = 49152;

struct Case {
    size_t size;
    bool onDisk;
    bool compress;
};

std::vector<Case> allCases()
{
    std::vector<Case> cases;
    for (size_t size : {0, 32, 33, 49152, 49153, 100000})
        for (bool onDisk : {true, false})
            for (bool compress : {false, true})
                cases.push_back({size, onDisk, compress});
    return cases;
}

std::string caseName(const Case& c)
{
    return std::to_string(c.size) + (c.onDisk ? " disk" : " memory") + (c.compress ? " zlib" : " plain");
}

std::vector<size_t> split(size_t length)
{
    std::vector<size_t> pieces;
    for (size_t offset = 0; offset < length; offset += kChunk)
        pieces.push_back(std::min<size_t>(kChunk, length - offset));
    return pieces;
}

std::unique_ptr<QueloPBFile> makeFile(const Case& c, const std::string& folder, const std::string& data)
{
    if (!c.onDisk)
        return std::make_unique<QueloPBFile>("block.bin", data.data(), data.size(), c.compress);
    std::string path = folder + "/file.bin";
    QueloTest::writeFile(path, data);
    return std::make_unique<QueloPBFile>("file.bin", path, c.compress);
}

void expectInline(const Case& c, const std::string& data, const FileResponseMessage& response)
{
    EXPECT_EQ(FileResponseMessage::FileTransferInline, response.transfertype());
    EXPECT_EQ(c.onDisk ? "file.bin" : "block.bin", response.filename());
    EXPECT_FALSE(response.has_oobstreamid());
    ASSERT_TRUE(response.has_inlinedata());
    if (!c.compress) {
        EXPECT_EQ(FileEncodingBinary, response.fileencoding());
        EXPECT_EQ(data, response.inlinedata());
        return;
    }
    // Even an empty file compresses to the few bytes of an empty zlib stream.
    EXPECT_EQ(FileEncodingZlib, response.fileencoding());
    EXPECT_FALSE(response.inlinedata().empty());
    EXPECT_EQ(data, FileTest::zlibInflate(response.inlinedata(), data.size() + 1));
}

void expectOutOfBand(const Case& c, const std::string& data, const FileResponseMessage& response,
                     QueloPBFileOOBStream* stream)
{
    EXPECT_EQ(FileResponseMessage::FileTransferOOB, response.transfertype());
    EXPECT_FALSE(response.has_inlinedata());
    EXPECT_EQ(kChunk, response.oobchunksize());
    ASSERT_NE(nullptr, stream);
    EXPECT_EQ(response.oobstreamid(), stream->streamId());
    FileTest::Reassembled received = FileTest::reassemble(response, *stream);
    EXPECT_TRUE(received.ended);
    EXPECT_TRUE(received.bytes == data);
    bool memoryZlib = !c.onDisk && c.compress;
    // A compressed block goes as one zlib stream cut in plain chunks; a disk
    // file is compressed chunk by chunk.
    std::string carried = memoryZlib ? FileTest::zlibCompress(data) : data;
    EXPECT_EQ(carried.size(), response.oobstreamsize());
    EXPECT_EQ(memoryZlib ? FileEncodingZlib : FileEncodingBinary, response.fileencoding());
    EXPECT_EQ(split(carried.size()), received.chunkLengths);
    FileEncoding chunkEncoding = c.onDisk && c.compress ? FileEncodingZlib : FileEncodingBinary;
    for (FileEncoding encoding : received.chunkEncodings)
        EXPECT_EQ(chunkEncoding, encoding);
    EXPECT_EQ(c.onDisk ? "file.bin" : "", response.filename());
}

void expectAnswer(const Case& c, const std::string& folder)
{
    std::string data = sampleBytes(c.size);
    std::unique_ptr<QueloPBFile> file = makeFile(c, folder, data);
    ASSERT_TRUE(file->isValid());
    EXPECT_EQ(c.size, file->size());

    QueloPBFileOOBStream* stream = nullptr;
    uint32_t before = QueloCommon::timestamp();
    FileResponseMessage response = file->createFileResponseMessage(77, 16384, &stream);
    std::unique_ptr<QueloPBFileOOBStream> owned(stream);
    EXPECT_GE(response.timestamp(), before);
    EXPECT_LE(response.timestamp(), QueloCommon::timestamp());
    EXPECT_EQ(77u, response.requestid());
    EXPECT_EQ(0u, response.requeststatus());
    EXPECT_FALSE(response.has_requeststatusmsg());
    EXPECT_EQ(c.size, response.filesize());
    EXPECT_TRUE(response.IsInitialized());
    if (c.size < 33) {
        EXPECT_EQ(nullptr, stream);
        expectInline(c, data, response);
    } else {
        expectOutOfBand(c, data, response, stream);
    }
}

} // namespace

TEST(FileTransfer, AnswersInlineOrInChunksThatReassemble)
{
    QueloTest::TempHome home;
    for (const Case& c : allCases()) {
        SCOPED_TRACE(caseName(c));
        expectAnswer(c, home.path());
    }
}

TEST(FileTransferRules, TheRequestersInlineLimitChangesNothing)
{
    std::string data = sampleBytes(100);
    QueloPBFile file("a", data.data(), data.size(), false);
    for (unsigned int limit : {0u, 16384u, UINT_MAX}) {
        QueloPBFileOOBStream* stream = nullptr;
        FileResponseMessage response = file.createFileResponseMessage(1, limit, &stream);
        EXPECT_EQ(FileResponseMessage::FileTransferOOB, response.transfertype());
        delete stream;
    }
}

TEST(FileTransferRules, StreamIdsCountFromOnePerProcessAndFailuresUseOneUp)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // A fresh process: the ids of this one have been used by other tests.
    EXPECT_EXIT(
        {
            QueloTest::TempHome home;
            std::string data = sampleBytes(1000);
            std::string path = home.path() + "/gone.bin";
            QueloTest::writeFile(path, data);
            QueloPBFile block("b", data.data(), data.size(), true);
            QueloPBFile gone("g", path, false);
            unlink(path.c_str());
            QueloPBFileOOBStream* first = nullptr;
            QueloPBFileOOBStream* failed = nullptr;
            QueloPBFileOOBStream* third = nullptr;
            uint64_t id1 = block.createFileResponseMessage(1, 0, &first).oobstreamid();
            uint64_t status = gone.createFileResponseMessage(2, 0, &failed).requeststatus();
            uint64_t id3 = block.createFileResponseMessage(3, 0, &third).oobstreamid();
            bool ok = id1 == 1 && first->streamId() == 1 && status == 2 && failed == nullptr && id3 == 3;
            delete first;
            delete third;
            _exit(ok ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

TEST(FileTransferRules, ConsecutiveStreamsGetConsecutiveIds)
{
    std::string data = sampleBytes(40);
    QueloPBFile file("a", data.data(), data.size(), false);
    QueloPBFileOOBStream* first = nullptr;
    QueloPBFileOOBStream* second = nullptr;
    uint64_t id1 = file.createFileResponseMessage(1, 0, &first).oobstreamid();
    uint64_t id2 = file.createFileResponseMessage(2, 0, &second).oobstreamid();
    EXPECT_EQ(id1 + 1, id2);
    EXPECT_EQ(id2, second->streamId());
    delete first;
    delete second;
}

TEST(FileBytes, ADiskFileIsReadOnce)
{
    QueloTest::TempHome home;
    std::string data = sampleBytes(70000);
    std::string path = home.path() + "/f";
    QueloTest::writeFile(path, data);
    QueloPBFile file("f", path, false);
    char* first = file.bytes();
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(data, std::string(first, file.size()));
    unlink(path.c_str());
    EXPECT_EQ(first, file.bytes());
}

TEST(FileBytes, BlocksGiveBackTheirOriginalBytes)
{
    std::string data = sampleBytes(100000);
    for (bool compress : {false, true}) {
        QueloPBFile file("m", data.data(), data.size(), compress);
        EXPECT_EQ(data.size(), file.size());
        char* bytes = file.bytes();
        ASSERT_NE(nullptr, bytes);
        EXPECT_TRUE(std::string(bytes, file.size()) == data);
        EXPECT_EQ(bytes, file.bytes());
    }
}

TEST(InlineBuilder, WrapsAnyLengthAndRoundTripsThroughAFile)
{
    std::string data = sampleBytes(100000);
    for (bool compress : {false, true}) {
        std::unique_ptr<FileResponseMessage> response(
            QueloPBFile::createFileResponseMessage(9, "menu.json", data.data(), data.size(), compress));
        ASSERT_NE(nullptr, response);
        EXPECT_TRUE(response->IsInitialized());
        EXPECT_EQ(9u, response->requestid());
        EXPECT_EQ("menu.json", response->filename());
        EXPECT_EQ(data.size(), response->filesize());
        EXPECT_EQ(0u, response->requeststatus());
        EXPECT_EQ(FileResponseMessage::FileTransferInline, response->transfertype());
        EXPECT_EQ(compress ? FileEncodingZlib : FileEncodingBinary, response->fileencoding());
        EXPECT_EQ(compress, response->inlinedata().size() < data.size());

        // What the receiving side does with it, after a trip through the wire.
        FileResponseMessage received;
        ASSERT_TRUE(received.ParseFromString(response->SerializeAsString()));
        QueloPBFile file(received);
        ASSERT_TRUE(file.isValid());
        EXPECT_EQ(data.size(), file.size());
        ASSERT_NE(nullptr, file.bytes());
        EXPECT_TRUE(std::string(file.bytes(), file.size()) == data);
    }
}

TEST(InlineBuilder, EmptyDataIsAPresentEmptyField)
{
    std::unique_ptr<FileResponseMessage> response(QueloPBFile::createFileResponseMessage(1, "e", nullptr, 0, false));
    ASSERT_NE(nullptr, response);
    EXPECT_TRUE(response->has_inlinedata());
    EXPECT_EQ("", response->inlinedata());
    EXPECT_EQ(nullptr, QueloPBFile::createFileResponseMessage(1, "e", nullptr, 5, false));
}

// A file may be deregistered while a tablet still fetches it: the stream
// keeps what it sends.
TEST(FileTransferRules, AStreamOutlivesItsFile)
{
    std::string data = sampleBytes(3 * kChunk + 5);
    for (bool compress : { false, true }) {
        SCOPED_TRACE(compress ? "zlib" : "plain");
        auto file = std::make_unique<QueloPBFile>("gone.bin", data.data(), data.size(), compress);
        QueloPBFileOOBStream* stream = nullptr;
        FileResponseMessage response = file->createFileResponseMessage(1, 0, &stream);
        std::unique_ptr<QueloPBFileOOBStream> owned(stream);
        ASSERT_NE(nullptr, stream);
        file.reset();
        FileTest::Reassembled received = FileTest::reassemble(response, *stream);
        EXPECT_TRUE(received.ended);
        EXPECT_TRUE(received.bytes == data);
    }
}
