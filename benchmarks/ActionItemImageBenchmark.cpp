// What one frame of action-item images costs the server, on an optimised
// build: a 12.7 MB frame of zlib-encoded images that each claim and inflate
// to 64 MiB of zeros, against a frame of the same size whose images are plain
// bytes (the price of reading and parsing it). CPU time of the whole process
// and the time until the tablet's next message is answered.
#include "DeviceLinkBenchmarkTablet.h"
#include "QueloDevicePairingStore.h"
#include "QueloDeviceServer.h"
#include "QueloServer.h"
#include "TestSupport.h"
#include "ZlibOfZeros.h"

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

const char kUUID[] = "5D0A8C41-7E2B-4B9F-9C3D-1A2B3C4D5E6F";
const char kMiniKey[] = "images";
const char kFullKey[] = "0123456789abcdef0123456789abcdef01234567";
const size_t kFrameBytes = 12700000;
const size_t kBombBytes = 64ull * 1024 * 1024;

double cpuSeconds()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& time) { return time.tv_sec + time.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Images of the given data until the message is about kFrameBytes long.
QueloMessages::ActionItemActivityMessage delivery(const std::string& data, uint64_t claimed, bool compressed)
{
    QueloMessages::ActionItemActivityMessage message;
    message.set_timestamp(1);
    message.set_actionsetuuid("bench");
    message.set_activitytype(QueloMessages::ActionItemActivityMessage::ActivityNone);
    QueloMessages::ActionItem* item = message.mutable_actionitem();
    item->set_title("Item");
    item->set_actioncode("item");
    while (message.ByteSizeLong() + data.size() < kFrameBytes) {
        QueloMessages::FileResponseMessage* file = message.add_activityimages();
        file->set_timestamp(1);
        file->set_requestid(0);
        file->set_requeststatus(0);
        file->set_filename("item.png");
        file->set_filesize(claimed);
        file->set_fileencoding(compressed ? QueloMessages::FileEncodingZlib : QueloMessages::FileEncodingBinary);
        file->set_transfertype(QueloMessages::FileResponseMessage::FileTransferInline);
        file->set_inlinedata(data);
    }
    return message;
}

// Sends the frame and then a file request, and waits for the answer: the
// frame has been handled when the answer comes.
bool measure(BenchmarkTablet& tablet, const char* name, const QueloMessages::ActionItemActivityMessage& message)
{
    QueloMessages::FileRequestMessage request;
    request.set_timestamp(1);
    request.set_requestid(1);
    request.set_fileref(999999);
    QueloMessages::FileResponseMessage answer;
    double cpuBefore = cpuSeconds();
    Clock::time_point started = Clock::now();
    bool answered = tablet.send(QueloMessages::MessageActionItemActivityMessage, message) &&
                    tablet.send(QueloMessages::MessageFileRequestMessage, request) &&
                    tablet.receive(QueloMessages::MessageFileResponseMessage, answer, 600000);
    double wall = std::chrono::duration<double>(Clock::now() - started).count();
    double cpu = cpuSeconds() - cpuBefore;
    if (!answered) {
        fprintf(stderr, "%s: no answer after the frame\n", name);
        return false;
    }
    printf("%s: frame of %.1f MB with %d images: %.2f s CPU, next message answered after %.2f s\n", name,
           message.ByteSizeLong() / 1e6, message.activityimages_size(), cpu, wall);
    return true;
}

} // namespace

int main()
{
    static QueloTest::TempHome home;
    QueloDevicePairingStore::save("Benchmark", kUUID, kMiniKey, kFullKey);
    QueloDeviceServer* listener = startedDeviceListener();
    if (listener == nullptr) {
        fprintf(stderr, "the device listener did not start\n");
        return 1;
    }
    std::string bomb = QueloTest::zlibOf("", kBombBytes, Z_BEST_COMPRESSION);
    std::string plainBytes(bomb.size(), 'x');
    bool ok = false;
    {
        BenchmarkTablet tablet;
        ok = tablet.connectTo(listener->port()) && tablet.authenticate(kUUID, kMiniKey, kFullKey) &&
             measure(tablet, "plain images (the price of the frame)", delivery(plainBytes, plainBytes.size(), false)) &&
             measure(tablet, "zlib images of 64 MiB each", delivery(bomb, kBombBytes, true));
    }
    QueloServer::sharedServer().shutdown();
    return ok ? 0 : 1;
}
