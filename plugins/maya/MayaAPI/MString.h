#pragma once

#include <string>

// The host's text type: UTF-8 bytes.
class MString {
public:
    MString() = default;
    MString(const char* text)
        : text_(text != nullptr ? text : "")
    {
    }
    MString(const std::string& text)
        : text_(text)
    {
    }

    const char* asChar() const { return text_.c_str(); }
    unsigned int length() const { return static_cast<unsigned int>(text_.size()); }
    bool operator==(const MString& other) const { return text_ == other.text_; }
    bool operator!=(const MString& other) const { return text_ != other.text_; }
    MString& operator+=(const MString& other)
    {
        text_ += other.text_;
        return *this;
    }

private:
    std::string text_;
};
