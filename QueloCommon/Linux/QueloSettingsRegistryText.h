#pragma once

#include <string>

// What an XML property list can hold: valid UTF-8 made only of characters
// that XML 1.0 allows. Anything else would leave a file no reader accepts.
namespace QueloSettingsRegistryText {

// The text with every invalid UTF-8 sequence and every character XML forbids
// replaced by U+FFFD.
std::string cleaned(const std::string& text);

// True when the text needs no cleaning.
bool isClean(const std::string& text);

} // namespace QueloSettingsRegistryText
