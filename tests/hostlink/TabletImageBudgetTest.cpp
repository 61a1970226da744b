// A paired tablet's ring-menu images over TLS when their zlib data inflates
// far: an image is inflated no further than a picture can be large, and a
// delivery stops once the tablet's image budget is spent, while the link goes
// on with the next message.
#include "ConnectionTestSupport.h"

#include "QueloDeviceServerConnection.h"
#include "QueloDevicePairingStore.h"
#include "QueloRingMenu.h"
#include "QueloServer.h"
#include "TabletFrameSupport.h"
#include "ZlibOfZeros.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

using namespace ConnectionTest;
using namespace TabletFrameTest;
using Activity = QueloMessages::ActionItemActivityMessage;

namespace {

// Frame bytes per argument, written as hex with a space between bytes: an
// argument of the tablet's command line holds at most 128 KiB.
const size_t kBytesPerStep = 40000;
const size_t kMiB = 1024 * 1024;
// The grey of this file's pictures.
const unsigned char kShade = 90;

struct Image {
    std::string data;
    uint64_t size;      // what the file says it holds
    bool compressed;
};

Image plain(const std::string& data)
{
    return { data, data.size(), false };
}

Image packed(const std::string& head, size_t zeros = 0)
{
    std::string data = QueloTest::zlibOf(head, zeros, Z_BEST_COMPRESSION);
    EXPECT_FALSE(data.empty()) << "zlib did not start";
    return { data, head.size() + zeros, true };
}

Activity activity(Activity::ActivityType type, const std::string& setName, int index = 0)
{
    Activity message;
    message.set_timestamp(1);
    QueloMessages::ActionItem* item = message.mutable_actionitem();
    item->set_version(1);
    item->set_domain("system");
    item->set_title("Item");
    item->set_actioncode("item");
    message.set_activitytype(type);
    message.set_actionsetuuid(setName);
    message.set_activityimageindex(index);
    return message;
}

Activity delivery(const std::string& setName, const std::vector<Image>& images)
{
    Activity message = activity(Activity::ActivityNone, setName);
    for (const Image& image : images) {
        QueloMessages::FileResponseMessage* file = message.add_activityimages();
        file->set_timestamp(1);
        file->set_requestid(0);
        file->set_requeststatus(0);
        file->set_filename("item.png");
        file->set_filesize(image.size);
        file->set_fileencoding(image.compressed ? QueloMessages::FileEncodingZlib : QueloMessages::FileEncodingBinary);
        file->set_transfertype(QueloMessages::FileResponseMessage::FileTransferInline);
        file->set_inlinedata(image.data);
    }
    return message;
}

// The frame as raw writes of the tablet, split to fit its command line.
void addFrame(std::vector<std::string>& steps, const google::protobuf::Message& message)
{
    QueloPBStream::QueloPBStreamMessage frame =
        QueloPBStream::encodePBMessage(QueloMessages::MessageActionItemActivityMessage, &message);
    std::string bytes(frame.data, frame.length);
    QueloPBStream::streamPBMessageFree(frame);
    for (size_t at = 0; at < bytes.size(); at += kBytesPerStep)
        steps.push_back("send-header=" + QueloTest::toHex(bytes.substr(at, kBytesPerStep)));
}

// Asks the tablet's ring menu for the image each start names, and notes
// whether it had one.
class ShowingPlugin : public QueloServerPlugin {
public:
    int priority() override { return 1; }
    std::string pluginName() override { return "images"; }
    bool handleQueloMessage(QueloMessages::QueloMessage&, QueloPBStream::QueloPBStreamMessage&) override
    {
        return false;
    }
    bool handleActionItemActivityMessage(QueloMessages::ActionItemActivityMessage& message,
                                         QueloPBStream::QueloPBStreamMessage&, QueloRingMenu* ringMenu) override
    {
        bool shown = ringMenu != nullptr &&
                     ringMenu->showOverlayImage(message.actionsetuuid(), message.activityimageindex());
        std::lock_guard<std::mutex> guard(lock);
        answers.push_back(message.actionsetuuid() + (shown ? " shown" : " none"));
        return true;
    }
    void shutdown() override {}

    std::vector<std::string> shownSoFar()
    {
        std::lock_guard<std::mutex> guard(lock);
        return answers;
    }

private:
    std::mutex lock;
    std::vector<std::string> answers;
};

class TabletImageBudgetTest : public ConnectionFixture {
protected:
    void SetUp() override
    {
        ConnectionFixture::SetUp();
        QueloServer::sharedServer().registerPlugin(&images, images.priority());
    }
    void TearDown() override
    {
        ConnectionFixture::TearDown();
        QueloServer::sharedServer().deRegisterPlugin(&images);
    }

    // Pairs a remembered tablet, sends the frames and a last tap, and closes
    // the link from here once the tap has reached the plug-ins: everything
    // before it is handled then. (A tablet that hung up with frames of ours
    // unread would reset the link, and with it frames not yet handled.)
    TabletRun runFrames(const std::vector<Activity>& messages)
    {
        EXPECT_TRUE(QueloDevicePairingStore::save("Image Tablet", uniqueDeviceId(), kCode, kKey));
        std::vector<std::string> steps = { "hello", "read-hello", "full" };
        for (const Activity& message : messages)
            addFrame(steps, message);
        steps.push_back("send-gesture");
        steps.push_back("closed");
        std::thread closer;
        onPump = [&] {
            if (plugin.gestures >= 1 && !closer.joinable())
                closer = std::thread([this] { connection->disconnect(); });
        };
        TabletRun run = runTablet(steps, Answer::Deny, { "--mini", kCode, "--full", kKey, "--timeout", "40" });
        onPump = nullptr;
        if (closer.joinable())
            closer.join();
        EXPECT_EQ(plugin.gestures, 1) << "the link served the message after the images";
        EXPECT_EQ(first(run.results, "closed"), "1");
        return run;
    }

    ShowingPlugin images;
};

} // namespace

TEST_F(TabletImageBudgetTest, AnImageInflatesNoFurtherThanThePictureBudget)
{
    const size_t pastPicture = QueloRingMenu::kMaxImageFileBytes + 4 * kMiB;
    // A real picture with zeros behind it decodes: only the inflation can
    // refuse it.
    TabletRun run = runFrames({ delivery("past", { packed(testPng(1, 1, kShade), pastPicture) }),
                                delivery("small", { packed(testPng(2, 1, kShade)) }),
                                delivery("largest", { packed(testPng(2048, 2048, kShade)) }),
                                delivery("raw", { plain(testPng(3, 1, kShade)) }),
                                activity(Activity::ActivityStart, "past"), activity(Activity::ActivityStart, "small"),
                                activity(Activity::ActivityStart, "largest"),
                                activity(Activity::ActivityHighlight, "raw") });
    ASSERT_TRUE(run.finished);
    ASSERT_EQ(first(run.results, "full-answer"), "1 0");
    EXPECT_EQ(images.shownSoFar(),
              (std::vector<std::string> { "past none", "small shown", "largest shown", "raw shown" }));
}

TEST_F(TabletImageBudgetTest, ADeliveryStopsOnceTheTabletsBudgetIsSpent)
{
    // Each bomb alone fits a picture's file, is no picture, and takes more
    // than a third of the budget to inflate and try.
    const size_t bombZeros = QueloRingMenu::kMaxImageFileBytes - kMiB;
    Image bomb = packed("", bombZeros);
    testing::internal::CaptureStdout();
    TabletRun run = runFrames({ delivery("ring", { bomb, bomb, bomb, plain(testPng(4, 1, kShade)) }),
                                activity(Activity::ActivityStart, "ring"),
                                delivery("next", { plain(testPng(5, 1, kShade)), packed(testPng(6, 1, kShade)) }),
                                activity(Activity::ActivityStart, "next", 1) });
    std::string output = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(run.finished);
    ASSERT_EQ(first(run.results, "full-answer"), "1 0");
    EXPECT_EQ(images.shownSoFar(), (std::vector<std::string> { "ring none", "next shown" }))
        << "the picture after the spent budget is skipped; the next delivery is whole";
    const std::string line = "Skipped 2 of 4 images of set \"ring\"";
    size_t at = output.find(line);
    EXPECT_NE(at, std::string::npos) << output;
    EXPECT_EQ(output.find("Skipped", at + 1), std::string::npos) << "one line for the skipped images";
}

TEST_F(TabletImageBudgetTest, DecodingSpendsTheBudgetToo)
{
    // Four largest pictures decode to the whole budget; four sets of bytes
    // that are no picture count as much, as a reader may decode a whole
    // picture before it finds the bytes bad.
    const std::string largest = testPng(2048, 2048, kShade);
    const Image junk = plain(std::string(64, 'j'));
    testing::internal::CaptureStdout();
    TabletRun run = runFrames({ delivery("junk", { junk, junk, junk, junk, plain(testPng(7, 1, kShade)) }),
                                delivery("large", { plain(largest), plain(largest), plain(largest), plain(largest),
                                                    plain(testPng(8, 1, kShade)) }),
                                activity(Activity::ActivityStart, "junk", 4),
                                activity(Activity::ActivityStart, "large", 4),
                                activity(Activity::ActivityStart, "large", 3) });
    std::string output = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(run.finished);
    ASSERT_EQ(first(run.results, "full-answer"), "1 0");
    EXPECT_EQ(images.shownSoFar(), (std::vector<std::string> { "junk none", "large none", "large shown" }))
        << "the small pictures after the spent budget are skipped; the large ones before them stay";
    EXPECT_NE(output.find("Skipped 1 of 5 images of set \"junk\""), std::string::npos) << output;
    EXPECT_NE(output.find("Skipped 1 of 5 images of set \"large\""), std::string::npos) << output;
}
