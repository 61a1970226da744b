// The system-input plug-in's two costs a tablet waits for: a pan frame from
// the bytes on the link to the X server, and a full-screen screenshot.
//
// Starts its own Xvfb at 1920x1080 with a busy picture on the screen and runs
// ImageMagick's "import -window root png:-" on the same screen for comparison.
// The message classes come before Xlib, whose Status macro they cannot take.
#include "QueloPBStream.h"
#include "QueloServer.h"
#include "QueloServerPluginSystemInput.h"
#include "QueloServerPluginSystemInputPlatform.h"

#include "BusyPicture.h"
#include "Linux/QueloScreenCaptureX11.h"
#include "XvfbServer.h"

#include <benchmark/benchmark.h>
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

const unsigned kWidth = 1920;
const unsigned kHeight = 1080;

QueloPBStream::QueloPBStreamMessage panFrame(float velocityX)
{
    QueloMessages::QueloMessage message;
    message.set_gesture(QueloMessages::PanGesture);
    message.set_timestamp(1);
    QueloMessages::PanMessage* pan = message.mutable_pan();
    pan->set_start(false);
    pan->set_end(false);
    pan->set_numberoftouches(1);
    pan->set_velocityx(velocityX);
    pan->set_velocityy(-velocityX);
    return QueloPBStream::encodePBMessage(QueloMessages::MessageQueloMessage, &message);
}

// (a) Frame bytes -> frame stream -> routing core -> system-input plug-in ->
// XTest motion, until XSync returns. Alternating directions keep the
// pointer moving without reaching an edge.
void BM_PanFrameThroughCoreToX(benchmark::State& state)
{
    // Registered with the core like the built-in one, and gone before the X
    // server it talks to.
    QueloServerPluginSystemInput plugin(QueloSystemInputPlatform::createEvents(), nullptr);
    QueloPBStream::QueloPBStreamMessage frames[2] = {panFrame(400), panFrame(-400)};
    QueloPBStream stream;
    size_t turn = 0;
    for (auto _ : state) {
        const QueloPBStream::QueloPBStreamMessage& frame = frames[turn++ & 1];
        stream.processBytes(frame.data, frame.length);
        QueloMessages::QueloMessage message = stream.popQueloMessage();
        QueloPBStream::QueloPBStreamMessage raw = stream.lastRawMessage();
        if (!QueloServer::sharedServer().handleQueloMessage(message, raw, 1))
            state.SkipWithError("pan not handled");
    }
    for (auto& frame : frames)
        QueloPBStream::streamPBMessageFree(frame);
}
BENCHMARK(BM_PanFrameThroughCoreToX)->Unit(benchmark::kMicrosecond);

// (b) Capture of the root window and PNG encoding, with the PNG's size.
void screenshot(benchmark::State& state, QueloScreenCaptureX11::Method method, QueloPngEncoder::Settings settings)
{
    QueloScreenCaptureX11 capture(method);
    size_t bytes = 0;
    for (auto _ : state) {
        QueloScreenshotImage image;
        if (!capture.captureScreen(image, settings) || image.width != kWidth || image.height != kHeight) {
            state.SkipWithError("capture failed");
            break;
        }
        bytes = image.png.size();
    }
    state.counters["png_bytes"] = static_cast<double>(bytes);
}

QueloPngEncoder::Settings pngSettings(int level, int filters)
{
    QueloPngEncoder::Settings settings;
    settings.compressionLevel = level;
    settings.filters = filters;
    return settings;
}

const auto kShm = QueloScreenCaptureX11::Method::SharedMemory;
const auto kGetImage = QueloScreenCaptureX11::Method::GetImage;

BENCHMARK_CAPTURE(screenshot, shm_level1_sub, kShm, pngSettings(1, PNG_FILTER_SUB))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(screenshot, getimage_level1_sub, kGetImage, pngSettings(1, PNG_FILTER_SUB))
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(screenshot, shm_libpng_defaults, kShm, pngSettings(-1, PNG_ALL_FILTERS))
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(screenshot, shm_level1_none, kShm, pngSettings(1, PNG_FILTER_NONE))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(screenshot, shm_level1_up, kShm, pngSettings(1, PNG_FILTER_UP))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(screenshot, shm_level1_paeth, kShm, pngSettings(1, PNG_FILTER_PAETH))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(screenshot, shm_level2_sub, kShm, pngSettings(2, PNG_FILTER_SUB))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(screenshot, shm_level3_sub, kShm, pngSettings(3, PNG_FILTER_SUB))->Unit(benchmark::kMillisecond);

// ImageMagick on the same screen, for comparison.
void BM_ImageMagickImport(benchmark::State& state)
{
    size_t bytes = 0;
    for (auto _ : state) {
        FILE* output = popen("import -window root png:- 2>/dev/null", "r");
        if (output == nullptr) {
            state.SkipWithError("cannot run import");
            break;
        }
        char buffer[65536];
        bytes = 0;
        size_t count = 0;
        while ((count = fread(buffer, 1, sizeof(buffer), output)) > 0)
            bytes += count;
        if (pclose(output) != 0 || bytes == 0) {
            state.SkipWithError("import failed");
            break;
        }
    }
    state.counters["png_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_ImageMagickImport)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv)
{
    // The routing core's log goes to a throw-away home, not the user's.
    char home[] = "/tmp/quelo-bench-XXXXXX";
    if (mkdtemp(home) == nullptr)
        return 1;
    setenv("HOME", home, 1);
    unsetenv("XDG_DATA_HOME");

    QueloTest::XvfbServer xvfb;
    Display* display = showBusyScreen(xvfb, kWidth, kHeight);
    if (display == nullptr)
        return 1;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    XCloseDisplay(display);
    std::string removeHome = std::string("rm -rf ") + home;
    return system(removeHome.c_str()) == 0 ? 0 : 1;
}
