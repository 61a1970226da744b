// How often the cutter of SketchUp's reports scans each byte, counted through
// its hook in this test's own build of the cutter.
#include <cstdint>

namespace {
uint64_t scannedBytes = 0;
}

#define QUELO_CUTTER_SCANNED_BYTE() (++scannedBytes)
#include "QueloSketchupJsonCutter.cpp"

#include "SketchupCutterShapes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using Cutter = QueloSketchupJsonCutter;

struct Input {
    std::string name;
    std::string bytes;
};

// Repeated past twice the cap, where the cutter moves the bytes it keeps on.
std::string pastTwiceTheCap(const std::string& unit)
{
    std::string bytes;
    while (bytes.size() <= 2 * Cutter::kMaxObjectBytes)
        bytes += unit;
    return bytes;
}

// The fuzzer's seeds without the four bytes that plan its run: bare, and
// inside one object's array as the fuzzer may put them.
std::vector<Input> fuzzerSeeds()
{
    std::vector<Input> inputs;
    for (const auto& entry : std::filesystem::directory_iterator(QUELO_CUTTER_SEEDS_DIR)) {
        std::ifstream file(entry.path(), std::ios::binary);
        const std::string seed { std::istreambuf_iterator<char>(file), {} };
        const std::string text = pastTwiceTheCap(seed.substr(std::min<size_t>(4, seed.size())));
        const std::string name = "seed " + entry.path().filename().string();
        inputs.push_back({ name, text });
        inputs.push_back({ name + " in an array", "{\"a\":[" + text + "0]}" });
    }
    return inputs;
}

std::vector<Input> benchmarkShapes()
{
    std::vector<Input> inputs;
    const std::vector<std::string> parts = SketchupCutterShapes::hostileParts();
    for (size_t i = 0; i < parts.size(); ++i)
        inputs.push_back({ "hostile part " + std::to_string(i), parts[i] + SketchupCutterShapes::offer("good") });
    for (const SketchupCutterShapes::Shape& shape : SketchupCutterShapes::backtrackingShapes())
        inputs.push_back({ shape.name, pastTwiceTheCap(shape.unit) });
    return inputs;
}

// Feeds the bytes in reads of readBytes, with no quiet between them; fails
// at the first read after which more than twice the bytes read were scanned.
void expectEachByteScannedAtMostTwice(const Input& input, size_t readBytes)
{
    Cutter cutter;
    const Cutter::Clock::time_point now = Cutter::Clock::now();
    scannedBytes = 0;
    std::string object;
    for (size_t at = 0; at < input.bytes.size(); at += readBytes) {
        const size_t read = at + std::min(readBytes, input.bytes.size() - at);
        cutter.append(input.bytes.data() + at, read - at, now);
        while (cutter.next(object)) {
        }
        if (scannedBytes > 2 * read) {
            ADD_FAILURE() << input.name << ", " << readBytes << "-byte reads: " << scannedBytes
                          << " bytes scanned for " << read << " read";
            return;
        }
    }
    // The hook counts: every byte is scanned at least once.
    EXPECT_GE(scannedBytes, input.bytes.size()) << input.name;
}

TEST(SketchupCutterScanTest, NoByteIsScannedMoreThanTwice)
{
    std::vector<Input> inputs = fuzzerSeeds();
    ASSERT_FALSE(inputs.empty()) << "no seeds in " << QUELO_CUTTER_SEEDS_DIR;
    for (Input& input : benchmarkShapes())
        inputs.push_back(std::move(input));
    // Byte by byte, and in the connection's reads.
    for (size_t readBytes : { size_t(1), size_t(128) }) {
        for (const Input& input : inputs)
            expectEachByteScannedAtMostTwice(input, readBytes);
    }
}

} // namespace
