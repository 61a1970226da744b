// A libFuzzer target for the cutter of SketchUp's reports. The input, read as
// a SketchUp side that misbehaves, is cut in reads of a size it chooses, with
// quiet pauses where it asks; it may be repeated to pass the cap. Checked:
// every object handed on is JSON (comments allowed where space may stand)
// within the cap and the nesting limit; no byte is scanned more than twice;
// after quiet, good reports come out exactly as written, however cut.
#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {
uint64_t scannedBytes = 0;
}

// The cutter's seam: counts every byte it scans.
#define QUELO_CUTTER_SCANNED_BYTE() (++scannedBytes)
#include "QueloSketchupJsonCutter.cpp"

namespace {

using Cutter = QueloSketchupJsonCutter;

// Just past twice the cap, where the kept bytes move on.
const size_t kMostHostileBytes = 144 * 1024;

void fail(const char* what, const std::string& object)
{
    fprintf(stderr, "%s (%zu bytes): %.200s\n", what, object.size(), object.c_str());
    abort();
}

// A strict JSON reader, written apart from the cutter: comments stand where
// space may, nothing else is allowed.
class StrictJson {
public:
    explicit StrictJson(const std::string& text)
        : text(text)
    {
    }

    // True when the text is one object and nothing else; deepest tells its
    // nesting.
    bool isObject()
    {
        return peek() == '{' && value(1) && at == text.size();
    }

    unsigned deepest = 0;

private:
    int peek() const { return at < text.size() ? static_cast<unsigned char>(text[at]) : -1; }
    bool eat(char byte)
    {
        if (peek() != static_cast<unsigned char>(byte))
            return false;
        ++at;
        return true;
    }

    bool space()
    {
        for (;;) {
            while (peek() == ' ' || peek() == '\t' || peek() == '\n' || peek() == '\r')
                ++at;
            if (text.compare(at, 2, "//") == 0) {
                size_t end = text.find_first_of("\r\n", at + 2);
                if (end == std::string::npos)
                    return false;
                at = end;
            } else if (text.compare(at, 2, "/*") == 0) {
                size_t end = text.find("*/", at + 2);
                if (end == std::string::npos)
                    return false;
                at = end + 2;
            } else {
                return true;
            }
        }
    }

    bool value(unsigned depth)
    {
        if (!space())
            return false;
        const int byte = peek();
        if (byte == '{' || byte == '[') {
            if (depth > deepest)
                deepest = depth;
            return byte == '{' ? object(depth) : array(depth);
        }
        if (byte == '"')
            return string();
        if (byte == '-' || (byte >= '0' && byte <= '9'))
            return number();
        for (const char* literal : { "true", "false", "null" }) {
            if (text.compare(at, strlen(literal), literal) == 0) {
                at += strlen(literal);
                return true;
            }
        }
        return false;
    }

    bool object(unsigned depth)
    {
        ++at;
        if (!space())
            return false;
        if (eat('}'))
            return true;
        for (;;) {
            if (!space() || !string() || !space() || !eat(':') || !value(depth + 1) || !space())
                return false;
            if (eat('}'))
                return true;
            if (!eat(','))
                return false;
        }
    }

    bool array(unsigned depth)
    {
        ++at;
        if (!space())
            return false;
        if (eat(']'))
            return true;
        for (;;) {
            if (!value(depth + 1) || !space())
                return false;
            if (eat(']'))
                return true;
            if (!eat(','))
                return false;
        }
    }

    bool string()
    {
        if (!eat('"'))
            return false;
        for (;;) {
            const int byte = peek();
            ++at;
            if (byte < 0x20)
                return false;
            if (byte == '"')
                return true;
            if (byte != '\\')
                continue;
            const int escaped = peek();
            ++at;
            if (escaped == 'u') {
                for (int i = 0; i < 4; ++i, ++at) {
                    if (!isxdigit(peek()))
                        return false;
                }
            } else if (escaped < 0 || !strchr("\"\\/bfnrt", escaped)) {
                return false;
            }
        }
    }

    bool digits()
    {
        const size_t from = at;
        while (peek() >= '0' && peek() <= '9')
            ++at;
        return at > from;
    }

    bool number()
    {
        eat('-');
        if (!eat('0') && !digits())
            return false;
        if (eat('.') && !digits())
            return false;
        if (eat('e') || eat('E')) {
            if (!eat('+'))
                eat('-');
            if (!digits())
                return false;
        }
        return true;
    }

    const std::string& text;
    size_t at = 0;
};

void checkObject(const std::string& object)
{
    if (object.size() > Cutter::kMaxObjectBytes)
        fail("an object past the cap", object);
    StrictJson json(object);
    if (!json.isObject())
        fail("not one JSON object", object);
    if (json.deepest > Cutter::kMaxNesting)
        fail("an object nested past the limit", object);
}

std::vector<std::string> drain(Cutter& cutter)
{
    std::vector<std::string> objects;
    std::string object;
    while (cutter.next(object)) {
        checkObject(object);
        objects.push_back(object);
    }
    return objects;
}

// What SketchUp writes: compact, pretty-printed, with comments and nesting.
const char* const kGoodReports[] = {
    "{\"message\":4,\"title\":\"good\",\"action\":\"$g:$\"}",
    "{\n  \"message\": 3,\n  \"context\": \"c{\",\n  \"width\": 1,\n  \"height\": 2\n}",
    "{\"message\":1 /* c */ ,\"list\":[1,-2.5e3,true,null,{\"a\":\"\\u00e9\\\\\\\"{\"}]}",
    "{\r\n\t\"title\":\"{\\\"message\\\":4}\",\t\"message\":4 // x\r\n}",
};
const size_t kGoodCount = sizeof(kGoodReports) / sizeof(kGoodReports[0]);
// Those without comments: a cut one costs only itself.
const size_t kCuttableCount = 2;

struct Feeder {
    Cutter cutter;
    Cutter::Clock::time_point now = Cutter::Clock::now();
    uint64_t appended = 0;

    std::vector<std::string> read(const std::string& bytes, size_t readBytes)
    {
        std::vector<std::string> objects;
        for (size_t at = 0; at < bytes.size(); at += readBytes) {
            const size_t count = std::min(readBytes, bytes.size() - at);
            cutter.append(bytes.data() + at, count, now);
            appended += count;
            if (scannedBytes > 2 * appended) {
                fprintf(stderr, "%llu bytes scanned for %llu read\n", (unsigned long long)scannedBytes,
                    (unsigned long long)appended);
                abort();
            }
            for (std::string& object : drain(cutter))
                objects.push_back(std::move(object));
        }
        return objects;
    }

    void quiet()
    {
        now += Cutter::kQuietGap * 3 / 2;
        cutter.append(nullptr, 0, now);
        drain(cutter);
    }
};

struct Plan {
    size_t readBytes;
    size_t repeats;
    // Whether the repeated text stands inside one object's array, which a
    // repeated "1," then makes over-long and whole.
    bool framed;
    bool quietInside;
    std::string first;
    std::string second;
    std::string cut;
    bool quietBetween;
};

// The input's first four bytes: the read size and whether the rest stands
// in an array; how often the rest is
// repeated and whether quiet falls inside it; which good reports follow; and
// the report cut off before them, and whether quiet falls between them.
Plan planOf(const uint8_t* data)
{
    Plan plan;
    plan.readBytes = 1 + data[0] % 128;
    plan.framed = data[0] & 0x80;
    // Rarely: past the cap, where only the object's last bytes are kept.
    plan.repeats = data[1] >= 0xF0 ? size_t(64) << (data[1] & 3) : 1 + (data[1] >> 6);
    plan.quietInside = data[1] & 1;
    plan.first = kGoodReports[data[2] % kGoodCount];
    plan.second = kGoodReports[(data[2] / kGoodCount) % kGoodCount];
    const std::string cuttable = kGoodReports[((data[3] >> 6) & 1) % kCuttableCount];
    plan.cut = cuttable.substr(0, (data[3] & 0x3F) % cuttable.size());
    plan.quietBetween = data[3] & 0x80;
    return plan;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4)
        return 0;
    scannedBytes = 0;
    const Plan plan = planOf(data);
    const std::string text(reinterpret_cast<const char*>(data) + 4, size - 4);
    std::string hostile = plan.framed ? "{\"a\":[" : "";
    for (size_t i = 0; i < plan.repeats && hostile.size() + text.size() <= kMostHostileBytes; ++i)
        hostile += text;
    if (plan.framed)
        hostile += "0]}";

    Feeder feeder;
    const size_t half = plan.quietInside ? hostile.size() / 2 : hostile.size();
    feeder.read(hostile.substr(0, half), plan.readBytes);
    if (plan.quietInside)
        feeder.quiet();
    feeder.read(hostile.substr(half), plan.readBytes);

    // After quiet the scan starts afresh: a cut report costs only itself, and
    // the good reports come out exactly, whether quiet follows the first or not.
    feeder.quiet();
    std::vector<std::string> good = feeder.read(plan.cut + plan.first + "\n// between\n", plan.readBytes);
    if (plan.quietBetween)
        feeder.now += Cutter::kQuietGap * 3 / 2;
    for (std::string& object : feeder.read(plan.second, plan.readBytes))
        good.push_back(std::move(object));
    if (good != std::vector<std::string> { plan.first, plan.second }) {
        fprintf(stderr, "after \"%s\", good reports came out as %zu objects\n", plan.cut.c_str(), good.size());
        for (const std::string& object : good)
            fprintf(stderr, "  %s\n", object.c_str());
        abort();
    }
    return 0;
}
