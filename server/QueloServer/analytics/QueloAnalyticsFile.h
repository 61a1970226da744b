#pragma once

#include <cstddef>
#include <string>
#include <vector>

// The records file: one record per line. Every change rewrites the whole
// file through a temporary file and a rename, so a crash leaves either the
// old or the new content, and keeps it under kMaxBytes by dropping the oldest
// complete lines. Bytes after the last newline are never a record and go
// with the next rewrite. Used by the statistics thread alone.
class QueloAnalyticsFile {
public:
    static constexpr size_t kMaxBytes = 1024 * 1024;

    explicit QueloAnalyticsFile(std::string path) : path_(std::move(path)) {}

    // Appends the records (each ended by a newline). False, with the error
    // logged, when the file cannot be written; the records are then lost.
    bool append(const std::vector<std::string>& records);
    // The complete lines, without their newlines, oldest first.
    std::vector<std::string> records() const;
    // Removes the first count complete lines.
    bool dropFirst(size_t count);

    const std::string& path() const { return path_; }

private:
    std::string completeLines() const;
    bool replace(const std::string& contents);

    std::string path_;
};
