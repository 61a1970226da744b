#include "QueloCommon.h"

#include "QueloLogThread.h"

#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace {

struct Registration {
    std::string name;
    std::shared_ptr<QueloCommon::NotificationObserver> observer;
};

// The process's notification centre. A post collects the matching tokens
// under the lock and calls each observer after releasing it.
class NotificationCenter {
public:
    static NotificationCenter& shared()
    {
        static NotificationCenter centre;
        return centre;
    }

    uint64_t add(const std::string& name, QueloCommon::NotificationObserver observer)
    {
        auto shared = std::make_shared<QueloCommon::NotificationObserver>(std::move(observer));
        std::lock_guard<std::recursive_mutex> guard(lock);
        uint64_t token = ++lastToken;
        registrations[token] = Registration{name, std::move(shared)};
        return token;
    }

    void remove(uint64_t token)
    {
        std::lock_guard<std::recursive_mutex> guard(lock);
        registrations.erase(token);
    }

    std::vector<uint64_t> tokensOf(const std::string& name)
    {
        std::vector<uint64_t> found;
        std::lock_guard<std::recursive_mutex> guard(lock);
        for (const auto& [token, registration] : registrations)
            if (registration.name == name)
                found.push_back(token);
        return found;
    }

    // Null once the observer has been removed, so an observer removed by an
    // earlier one during the same post is not called.
    std::shared_ptr<QueloCommon::NotificationObserver> observer(uint64_t token)
    {
        std::lock_guard<std::recursive_mutex> guard(lock);
        auto found = registrations.find(token);
        return found == registrations.end() ? nullptr : found->second.observer;
    }

private:
    std::recursive_mutex lock;
    std::map<uint64_t, Registration> registrations;
    uint64_t lastToken = 0;
};

void deliver(const QueloCommon::NotificationObserver& observer, const std::string& name, const std::string& object)
{
    try {
        observer(name, object);
    } catch (const std::exception& error) {
        QueloLog(LOG_TYPE::ERROR, "Observer of %s failed: %s", name.c_str(), error.what());
    } catch (...) {
        QueloLog(LOG_TYPE::ERROR, "Observer of %s failed", name.c_str());
    }
}

} // namespace

namespace QueloCommon {

uint64_t AddNotificationObserver(const std::string& name, NotificationObserver observer)
{
    if (name.empty() || !observer)
        return 0;
    try {
        return NotificationCenter::shared().add(name, std::move(observer));
    } catch (const std::exception&) {
        return 0;
    }
}

void RemoveNotificationObserver(uint64_t token)
{
    NotificationCenter::shared().remove(token);
}

void PostNotification(const char* name, std::string object)
{
    if (name == nullptr || name[0] == '\0')
        return;
    try {
        std::string notification = name;
        NotificationCenter& centre = NotificationCenter::shared();
        for (uint64_t token : centre.tokensOf(notification))
            if (auto observer = centre.observer(token))
                deliver(*observer, notification, object);
    } catch (const std::exception& error) {
        QueloLog(LOG_TYPE::ERROR, "Cannot post %s: %s", name, error.what());
    }
}

} // namespace QueloCommon
