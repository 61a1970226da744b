// The files tablets may fetch by reference.
#include "RoutingTestSupport.h"

#include "QueloPBFile.h"
#include "QueloPBFileOOBStream.h"

#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <future>

using namespace RoutingTest;

namespace {

class FileRegistryTest : public RoutingFixture {
protected:
    std::string makeFile(const std::string& name, const std::string& contents)
    {
        std::string path = home.path() + "/" + name;
        QueloTest::writeFile(path, contents);
        return path;
    }

    QueloMessages::FileResponseMessage request(unsigned fileRef, QueloPBFileOOBStream** stream, unsigned deviceId = 4)
    {
        QueloMessages::FileRequestMessage message;
        message.set_timestamp(1);
        message.set_requestid(77);
        message.set_fileref(fileRef);
        QueloPBStream::QueloPBStreamMessage raw;
        return server().handleFileRequestMessage(message, raw, stream, deviceId);
    }
};

} // namespace

TEST_F(FileRegistryTest, ReferencesCountFromOneAndAreNeverReused)
{
    inFreshProcess([&] {
        std::string path = makeFile("a.txt", "alpha");
        char bytes[] = {'b', 'e', 't', 'a'};
        EXPECT_EQ(server().registerFile("a.txt", path, false), 1u);
        EXPECT_EQ(server().registerFile("b.bin", bytes, sizeof bytes, true), 2u);
        // A refused file uses up no reference.
        EXPECT_EQ(server().registerFile("missing", home.path() + "/missing", false), 0u);
        EXPECT_EQ(server().registerFileAndTakeOwnership(new QueloPBFile("bad", "", false)), 0u);
        // The same file again is a new entry.
        EXPECT_EQ(server().registerFile("a.txt", path, false), 3u);

        EXPECT_TRUE(server().deRegisterFile(2));
        EXPECT_FALSE(server().deRegisterFile(2));
        EXPECT_EQ(server().fileWithReference(2), nullptr);
        EXPECT_EQ(server().registerFile("c", bytes, sizeof bytes, false), 4u);
        ASSERT_NE(server().fileWithReference(1), nullptr);
        EXPECT_EQ(server().fileWithReference(1)->size(), 5u);
    });
}

TEST_F(FileRegistryTest, OnlyRegularFilesAreAccepted)
{
    std::string regular = makeFile("regular.txt", "content");
    std::string link = home.path() + "/link";
    ASSERT_EQ(symlink(regular.c_str(), link.c_str()), 0);

    EXPECT_NE(server().registerFile("link", link, false), 0u);
    EXPECT_EQ(server().registerFile("empty path", "", false), 0u);
    EXPECT_EQ(server().registerFile("folder", home.path(), false), 0u);
    EXPECT_EQ(server().registerFile("device", "/dev/null", false), 0u);
    EXPECT_EQ(server().registerFile("no data", nullptr, 10, false), 0u);
}

TEST_F(FileRegistryTest, FifoIsRefusedWithoutBlocking)
{
    std::string fifo = home.path() + "/fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);

    auto registering = std::async(std::launch::async, [&] { return server().registerFile("fifo", fifo, false); });
    bool finished = registering.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    if (!finished) {
        // Let the blocked open go before failing, so the test can end.
        int writer = open(fifo.c_str(), O_WRONLY);
        if (writer >= 0)
            close(writer);
    }
    EXPECT_TRUE(finished) << "registering a FIFO blocked";
    EXPECT_EQ(registering.get(), 0u);
}

TEST_F(FileRegistryTest, RequestForAnUnknownReferenceIsAnsweredWithStatus2)
{
    for (unsigned ref : {0u, 999999u}) {
        SCOPED_TRACE(ref);
        QueloPBFileOOBStream* stream = nullptr;
        QueloMessages::FileResponseMessage response = request(ref, &stream);
        EXPECT_EQ(response.requestid(), 77u);
        EXPECT_EQ(response.requeststatus(), 2u);
        EXPECT_EQ(response.requeststatusmsg(), "File with this fileRef was not found");
        EXPECT_TRUE(response.has_filename());
        EXPECT_EQ(response.filename(), "");
        EXPECT_EQ(response.filesize(), 0u);
        EXPECT_EQ(response.transfertype(), QueloMessages::FileResponseMessage::FileTransferNone);
        EXPECT_FALSE(response.has_inlinedata());
        EXPECT_EQ(stream, nullptr);
    }
    EXPECT_TRUE(analytics.counts().empty());
}

TEST_F(FileRegistryTest, RequestForARegisteredFileIsCountedAndAnsweredByTheFile)
{
    unsigned small = server().registerFile("small.txt", makeFile("small.txt", "tiny"), false);
    unsigned large = server().registerFile("large.bin", makeFile("large.bin", std::string(100000, 'x')), false);

    QueloPBFileOOBStream* stream = nullptr;
    QueloMessages::FileResponseMessage inlineAnswer = request(small, &stream, 6);
    EXPECT_EQ(inlineAnswer.requeststatus(), 0u);
    EXPECT_EQ(inlineAnswer.transfertype(), QueloMessages::FileResponseMessage::FileTransferInline);
    EXPECT_EQ(inlineAnswer.filename(), "small.txt");
    EXPECT_EQ(inlineAnswer.inlinedata(), "tiny");
    EXPECT_EQ(stream, nullptr);

    QueloMessages::FileResponseMessage chunked = request(large, &stream, 6);
    EXPECT_EQ(chunked.transfertype(), QueloMessages::FileResponseMessage::FileTransferOOB);
    ASSERT_NE(stream, nullptr);
    std::unique_ptr<QueloPBFileOOBStream> owned(stream);
    EXPECT_EQ(owned->size(), 100000u);

    EXPECT_EQ(analytics.counts(),
              (std::vector<RecordingAnalytics::Count>{{"file_request_messages", "system", 6},
                                                      {"file_request_messages", "system", 6}}));
}
