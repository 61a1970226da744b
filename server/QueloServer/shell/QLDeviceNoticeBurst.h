#pragma once

#include <mutex>
#include <string>
#include <utility>
#include <vector>

// Connect and disconnect notices that arrive from the connections' threads,
// gathered until the GUI thread takes them, so a burst of tablets costs one
// posted call, one notice per kind and one rebuild of the tables.
class QLDeviceNoticeBurst {
public:
    // Any thread. True for the first notice of a burst: the caller posts the
    // one call that takes them.
    bool add(const std::string& name, const std::string& object);
    // The notices gathered since the last take, in arrival order.
    std::vector<std::pair<std::string, std::string>> take();

    // One text for the connected notices, then one for the others: the first
    // tablet's name and the suffix, with a count of the others in a burst.
    static std::vector<std::string> texts(const std::vector<std::pair<std::string, std::string>>& notices,
                                          const std::string& connectedName);

private:
    std::mutex lock;
    std::vector<std::pair<std::string, std::string>> pending;
};
