// The action-item database: per domain the last set push, the default items
// and the most recent pushed items, sent whole to each tablet that connects.
#include "QueloServer.h"

#include <algorithm>

bool QueloServer::pluginActionItemSetPushMessage(QueloMessages::ActionItemSetPushMessage& push)
{
    if (push.actionitemset_size() == 0)
        return true;
    // The first set names the domain; the push is kept whole.
    std::lock_guard<std::recursive_mutex> guard(domainLock);
    domains[push.actionitemset(0).domain()].actionItemSets.CopyFrom(push);
    return true;
}

bool QueloServer::pluginActionItemPushMessage(QueloMessages::ActionItemPushMessage& push)
{
    if (push.actionitems_size() == 0)
        return true;
    std::lock_guard<std::recursive_mutex> guard(domainLock);
    domainDefaults& entry = domains[push.actionitems(0).domain()];
    if (push.defaultitem())
        storeDefaultItems(entry, push);
    else
        storeRecentItems(entry, push);
    return true;
}

void QueloServer::storeRecentItems(domainDefaults& entry, const QueloMessages::ActionItemPushMessage& push)
{
    for (const QueloMessages::ActionItem& item : push.actionitems()) {
        entry.recentItems.push_back(item);
        if (entry.recentItems.size() > kMaxRecentItems)
            entry.recentItems.pop_front();
    }
}

// The first default push is kept whole; after that only a later push's first
// item is added, and only when no stored item has its action code.
void QueloServer::storeDefaultItems(domainDefaults& entry, const QueloMessages::ActionItemPushMessage& push)
{
    if (entry.defaultItems.actionitems_size() == 0) {
        entry.defaultItems.CopyFrom(push);
        return;
    }
    const QueloMessages::ActionItem& first = push.actionitems(0);
    const auto& stored = entry.defaultItems.actionitems();
    bool known = std::any_of(stored.begin(), stored.end(), [&first](const QueloMessages::ActionItem& item) {
        return item.actioncode() == first.actioncode();
    });
    if (!known)
        entry.defaultItems.add_actionitems()->CopyFrom(first);
}

void QueloServer::deviceDomainDatabaseRequest(int deviceId)
{
    std::lock_guard<std::recursive_mutex> guard(domainLock);
    if (deviceServer_ == nullptr)
        return;
    for (const auto& [domain, entry] : domains)
        sendDomain(deviceId, entry);
}

// All three messages go out for every domain, also when one is empty.
void QueloServer::sendDomain(int deviceId, const domainDefaults& entry)
{
    QueloDeviceLink* link = deviceServer_;
    link->sendPBMessage(deviceId, QueloMessages::MessageActionItemSetPushMessage, &entry.actionItemSets);
    link->sendPBMessage(deviceId, QueloMessages::MessageActionItemPushMessage, &entry.defaultItems);
    QueloMessages::ActionItemPushMessage recent;
    recent.set_timestamp(0);
    recent.set_defaultitem(false);
    for (const QueloMessages::ActionItem& item : entry.recentItems)
        recent.add_actionitems()->CopyFrom(item);
    link->sendPBMessage(deviceId, QueloMessages::MessageActionItemPushMessage, &recent);
}
