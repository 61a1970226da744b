#pragma once

#include <cstddef>
#include <string>
#include <vector>

// What the plug-in offers the tablet before the user does anything: its
// directional menu, the default action-item set and the default items.
struct LocalActionItem {
    std::string title;
    std::string description;
    std::string actionCode;
    std::string domain;
    bool isDefault = false;
};

extern const char temp_menu_json[];
extern const size_t temp_menu_json_len;

namespace QueloMayaDefaults {

const char* const kSetTitle = "Maya Basic";
const char* const kSetDescription = "Basic Maya menu";

std::vector<LocalActionItem> setItems();
std::vector<LocalActionItem> defaultItems();

// The title of a recent command: its last run of ASCII letters.
std::string titleOfCommand(const std::string& command);

} // namespace QueloMayaDefaults
