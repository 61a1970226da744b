// What cutting SketchUp's reports costs the server, on an optimised build:
// 10 MB of hostile text (runs of "{", deep nesting, over-long reports with
// reports nested in them, cut-off reports, a comment never closed), each
// part followed by good reports, fed in the connection's 128-byte reads.
// Gives the time per pass and how many good and nested reports came out.
// Then the cutting alone, in ns a byte, of good reports and of shapes made to
// send the scan back again and again, each repeated to the same size.
// Arguments: the bytes of each shape (default 4,000,000) and the passes.
#include "QueloSketchupJson.h"
#include "SketchupCutterShapes.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using namespace SketchupCutterShapes;
using Clock = std::chrono::steady_clock;

const size_t kTotalBytes = 10 * 1000 * 1000;
const size_t kReadBytes = 128;
const int kGoodAfterEachPart = 5;
int passes = 5;
size_t shapeBytes = 4 * 1000 * 1000;

struct Stream {
    std::string bytes;
    size_t good = 0;
};

Stream hostileStream()
{
    Stream stream;
    std::vector<std::string> parts = hostileParts();
    for (size_t part = 0; stream.bytes.size() < kTotalBytes; ++part) {
        stream.bytes += parts[part % parts.size()];
        for (int i = 0; i < kGoodAfterEachPart; ++i) {
            stream.bytes += offer("good");
            ++stream.good;
        }
    }
    return stream;
}

struct Outcome {
    double seconds = 0;
    size_t good = 0;
    size_t nested = 0;
};

Outcome onePass(const std::string& bytes)
{
    Outcome outcome;
    QueloSketchupJsonCutter cutter;
    std::string object;
    auto started = Clock::now();
    for (size_t at = 0; at < bytes.size(); at += kReadBytes) {
        cutter.append(bytes.data() + at, std::min(kReadBytes, bytes.size() - at));
        while (cutter.next(object)) {
            QueloSketchupReport report;
            if (!parseSketchupReport(object, report))
                continue;
            outcome.good += report.title == "good";
            outcome.nested += report.title == "nested";
        }
    }
    outcome.seconds = std::chrono::duration<double>(Clock::now() - started).count();
    return outcome;
}

// The cutter alone: reads in, objects out.
double cuttingSeconds(const std::string& bytes, size_t& objects)
{
    QueloSketchupJsonCutter cutter;
    std::string object;
    objects = 0;
    auto started = Clock::now();
    for (size_t at = 0; at < bytes.size(); at += kReadBytes) {
        cutter.append(bytes.data() + at, std::min(kReadBytes, bytes.size() - at));
        while (cutter.next(object))
            ++objects;
    }
    return std::chrono::duration<double>(Clock::now() - started).count();
}

void measureShapes()
{
    double goodNs = 0;
    for (const Shape& shape : backtrackingShapes()) {
        std::string bytes;
        while (bytes.size() < shapeBytes)
            bytes += shape.unit;
        std::vector<double> seconds;
        size_t objects = 0;
        for (int pass = 0; pass < passes; ++pass)
            seconds.push_back(cuttingSeconds(bytes, objects));
        std::sort(seconds.begin(), seconds.end());
        const double ns = seconds[seconds.size() / 2] * 1e9 / bytes.size();
        if (goodNs == 0)
            goodNs = ns;
        printf("%-40s %9zu bytes: %9.1f ns a byte (%6.2f x good reports'), %zu objects\n", shape.name, bytes.size(),
            ns, ns / goodNs, objects);
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc > 1)
        shapeBytes = strtoull(argv[1], nullptr, 10);
    if (argc > 2)
        passes = atoi(argv[2]);
    Stream stream = hostileStream();
    printf("%zu bytes of hostile text in %zu-byte reads, %zu good reports among it\n", stream.bytes.size(),
        kReadBytes, stream.good);
    std::vector<double> seconds;
    Outcome outcome;
    for (int pass = 0; pass < passes; ++pass) {
        outcome = onePass(stream.bytes);
        seconds.push_back(outcome.seconds);
        printf("pass %d: %.3f s\n", pass + 1, outcome.seconds);
    }
    std::sort(seconds.begin(), seconds.end());
    double median = seconds[seconds.size() / 2];
    printf("median %.3f s (%.1f MB/s, %.1f ns per byte); good reports offered %zu of %zu; nested reports offered %zu\n",
        median, stream.bytes.size() / median / 1e6, median * 1e9 / stream.bytes.size(), outcome.good, stream.good,
        outcome.nested);
    measureShapes();
    return 0;
}
