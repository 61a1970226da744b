#pragma once

#include <string>

// libplist's getters abort on a string or key that holds U+0000, so a
// settings file is checked for one before its tree is used.
namespace QueloSettingsRegistryNulScan {

// True when the file's bytes (an XML or a binary property list) hold a
// string or key with U+0000 in it. A binary list whose layout does not add
// up is left for the parser to refuse.
bool holdsNul(const std::string& contents);

} // namespace QueloSettingsRegistryNulScan
