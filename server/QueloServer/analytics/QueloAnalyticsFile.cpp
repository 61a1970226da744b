#include "QueloAnalyticsFile.h"

#include "Linux/QueloSettingsRegistryFiles.h"
#include "QueloLogThread.h"


#include <cerrno>
#include <fstream>
#include <sstream>

namespace {

// The last kMaxBytes of the text, cut at a line start.
std::string capped(const std::string& text)
{
    if (text.size() <= QueloAnalyticsFile::kMaxBytes)
        return text;
    size_t from = text.size() - QueloAnalyticsFile::kMaxBytes;
    if (text[from - 1] != '\n') {
        size_t next = text.find('\n', from);
        from = next == std::string::npos ? text.size() : next + 1;
    }
    return text.substr(from);
}

} // namespace

std::string QueloAnalyticsFile::completeLines() const
{
    std::ifstream in(path_, std::ios::binary);
    std::ostringstream contents;
    contents << in.rdbuf();
    std::string text = contents.str();
    size_t end = text.rfind('\n');
    return end == std::string::npos ? std::string() : text.substr(0, end + 1);
}

std::vector<std::string> QueloAnalyticsFile::records() const
{
    std::vector<std::string> lines;
    std::string text = completeLines();
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

bool QueloAnalyticsFile::append(const std::vector<std::string>& records)
{
    std::string text = completeLines();
    for (const std::string& record : records)
        text += record;
    return replace(capped(text));
}

bool QueloAnalyticsFile::dropFirst(size_t count)
{
    std::string text = completeLines();
    size_t from = 0;
    for (size_t i = 0; i < count && from < text.size(); ++i)
        from = text.find('\n', from) + 1;
    return replace(text.substr(from));
}

bool QueloAnalyticsFile::replace(const std::string& contents)
{
    std::string error;
    if (QueloSettingsRegistryFiles::writeAtomically(path_, contents, error))
        return true;
    QueloLog(LOG_TYPE::ERROR, "Failed to create log file: %d", errno);
    return false;
}
