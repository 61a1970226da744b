#pragma once

#include "QueloMessages.pb.h"

#include <string>
#include <vector>

class QueloPBFileOOBStream;

namespace FileTest {

// Bytes that compress to about half their length, the same on every run.
std::string sampleBytes(size_t length);

// zlib's own one-shot calls, independent of the code under test.
std::string zlibCompress(const std::string& data);
// Inflates a whole stream of at most capacity bytes; fails the test (and
// gives "") when it is not one.
std::string zlibInflate(const std::string& data, size_t capacity);
// A zlib stream of count zero bytes, built without holding them all.
std::string zlibOfZeros(size_t count);

// What a tablet does with an out-of-band answer: takes chunks until the stream
// ends (at most maxChunks), records each chunk's length after inflation, joins
// them and inflates the whole when the answer says zlib.
struct Reassembled {
    std::string bytes;
    std::vector<size_t> chunkLengths;
    std::vector<QueloMessages::FileEncoding> chunkEncodings;
    bool ended = false;
};
Reassembled reassemble(const QueloMessages::FileResponseMessage& response, QueloPBFileOOBStream& stream,
                       size_t maxChunks = 100);

} // namespace FileTest
