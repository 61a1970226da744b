#include "QLDeviceNoticeBurst.h"

bool QLDeviceNoticeBurst::add(const std::string& name, const std::string& object)
{
    std::lock_guard<std::mutex> guard(lock);
    pending.emplace_back(name, object);
    return pending.size() == 1;
}

std::vector<std::pair<std::string, std::string>> QLDeviceNoticeBurst::take()
{
    std::lock_guard<std::mutex> guard(lock);
    std::vector<std::pair<std::string, std::string>> taken;
    taken.swap(pending);
    return taken;
}

std::vector<std::string> QLDeviceNoticeBurst::texts(const std::vector<std::pair<std::string, std::string>>& notices,
                                                    const std::string& connectedName)
{
    std::vector<std::string> result;
    for (bool connected : { true, false }) {
        size_t count = 0;
        std::string first;
        for (const auto& [name, object] : notices) {
            if ((name == connectedName) != connected)
                continue;
            if (count++ == 0)
                first = object;
        }
        if (count == 0)
            continue;
        std::string others = count > 1 ? " and " + std::to_string(count - 1) + " more" : std::string();
        result.push_back(first + others + (connected ? " Connected" : " Disconnected"));
    }
    return result;
}
