#pragma once

// A zlib stream of some bytes followed by many zeros, for inflation limits:
// made a piece at a time, so the zeros are never all held at once.
#include <zlib.h>

#include <algorithm>
#include <cstddef>
#include <string>

namespace QueloTest {

// The head, then zeroCount zeros, at the given zlib level; "" when zlib
// cannot start (a zlib stream is never empty).
inline std::string zlibOf(const std::string& head, size_t zeroCount, int level)
{
    z_stream stream {};
    if (deflateInit(&stream, level) != Z_OK)
        return "";
    const size_t pieceSize = 1 << 20;
    const std::string zeros(pieceSize, '\0');
    std::string packed;
    std::string out(1 << 16, '\0');
    auto feed = [&](const char* bytes, size_t length, int flush) {
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes));
        stream.avail_in = static_cast<uInt>(length);
        do {
            stream.next_out = reinterpret_cast<Bytef*>(out.data());
            stream.avail_out = static_cast<uInt>(out.size());
            deflate(&stream, flush);
            packed.append(out.data(), out.size() - stream.avail_out);
        } while (stream.avail_out == 0);
    };
    feed(head.data(), head.size(), Z_NO_FLUSH);
    for (size_t left = zeroCount; left > 0; left -= std::min(left, pieceSize))
        feed(zeros.data(), std::min(left, pieceSize), Z_NO_FLUSH);
    feed(nullptr, 0, Z_FINISH);
    deflateEnd(&stream);
    return packed;
}

} // namespace QueloTest
