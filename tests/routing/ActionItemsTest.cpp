// The action-item database and what it sends to a tablet that connects.
#include "RoutingTestSupport.h"

using namespace RoutingTest;

namespace {

QueloMessages::ActionItem item(const std::string& domain, const std::string& code)
{
    QueloMessages::ActionItem result;
    result.set_domain(domain);
    result.set_title("title " + code);
    result.set_actioncode(code);
    return result;
}

QueloMessages::ActionItemPushMessage itemPush(const std::string& domain, const std::vector<std::string>& codes,
                                              bool defaults)
{
    QueloMessages::ActionItemPushMessage push;
    push.set_timestamp(5);
    push.set_defaultitem(defaults);
    for (const std::string& code : codes)
        push.add_actionitems()->CopyFrom(item(domain, code));
    return push;
}

QueloMessages::ActionItemSetPushMessage setPush(const std::string& domain, const std::string& uuid)
{
    QueloMessages::ActionItemSetPushMessage push;
    push.set_timestamp(9);
    push.set_defaultset(true);
    QueloMessages::ActionItemSet* set = push.add_actionitemset();
    set->set_uuid(uuid);
    set->set_domain(domain);
    set->set_title("set " + uuid);
    set->set_description("");
    return push;
}

std::vector<std::string> codes(const QueloMessages::ActionItemPushMessage& push)
{
    std::vector<std::string> result;
    for (const auto& each : push.actionitems())
        result.push_back(each.actioncode());
    return result;
}

std::vector<std::string> range(int from, int to)
{
    std::vector<std::string> result;
    for (int i = from; i < to; ++i)
        result.push_back(QueloTest::numbered("c", i));
    return result;
}

// What one domain sent: its set push, its default items, its recent items.
struct DomainMessages {
    QueloMessages::ActionItemSetPushMessage sets;
    QueloMessages::ActionItemPushMessage defaults;
    QueloMessages::ActionItemPushMessage recent;
};

class ActionItemsTest : public RoutingFixture {
protected:
    // Asks for the database and splits what went out into threes, keyed by
    // the domain named inside (the database may hold other tests' domains).
    std::vector<std::pair<std::string, DomainMessages>> database(int deviceId)
    {
        size_t before = link->snapshot().size();
        server().deviceDomainDatabaseRequest(deviceId);
        auto sent = link->snapshot();
        std::vector<std::pair<std::string, DomainMessages>> result;
        EXPECT_EQ((sent.size() - before) % 3, 0u);
        for (size_t i = before; i + 2 < sent.size(); i += 3) {
            EXPECT_EQ(sent[i].type, QueloMessages::MessageActionItemSetPushMessage);
            EXPECT_EQ(sent[i + 1].type, QueloMessages::MessageActionItemPushMessage);
            EXPECT_EQ(sent[i + 2].type, QueloMessages::MessageActionItemPushMessage);
            for (size_t k = i; k < i + 3; ++k) {
                EXPECT_FALSE(sent[k].broadcast);
                EXPECT_EQ(sent[k].deviceId, deviceId);
            }
            DomainMessages messages{sent[i].as<QueloMessages::ActionItemSetPushMessage>(),
                                    sent[i + 1].as<QueloMessages::ActionItemPushMessage>(),
                                    sent[i + 2].as<QueloMessages::ActionItemPushMessage>()};
            result.emplace_back(domainOf(messages), messages);
        }
        return result;
    }

    DomainMessages domain(const std::string& name, int deviceId = 1)
    {
        for (auto& [domainName, messages] : database(deviceId)) {
            if (domainName == name)
                return messages;
        }
        ADD_FAILURE() << "domain " << name << " was not sent";
        return DomainMessages{};
    }

private:
    static std::string domainOf(const DomainMessages& messages)
    {
        if (messages.sets.actionitemset_size() > 0)
            return messages.sets.actionitemset(0).domain();
        if (messages.defaults.actionitems_size() > 0)
            return messages.defaults.actionitems(0).domain();
        if (messages.recent.actionitems_size() > 0)
            return messages.recent.actionitems(0).domain();
        return std::string();
    }
};

} // namespace

TEST_F(ActionItemsTest, RecentItemsKeepTheLast100OldestFirst)
{
    for (const std::string& code : range(0, 101)) {
        auto push = itemPush("one-by-one", {code}, false);
        EXPECT_TRUE(server().pluginActionItemPushMessage(push));
    }
    auto bulk = itemPush("bulk", range(0, 105), false);
    server().pluginActionItemPushMessage(bulk);

    DomainMessages oneByOne = domain("one-by-one");
    EXPECT_EQ(codes(oneByOne.recent), range(1, 101));
    EXPECT_EQ(oneByOne.recent.timestamp(), 0u);
    EXPECT_TRUE(oneByOne.recent.has_defaultitem());
    EXPECT_FALSE(oneByOne.recent.defaultitem());
    EXPECT_EQ(codes(domain("bulk").recent), range(5, 105));
}

TEST_F(ActionItemsTest, DefaultItemsFollowTheFirstItemRule)
{
    auto first = itemPush("defaults", {"copy", "paste"}, true);
    server().pluginActionItemPushMessage(first);
    // Its first item is known: nothing changes, also not its new second item.
    auto known = itemPush("defaults", {"paste", "undo"}, true);
    server().pluginActionItemPushMessage(known);
    // Its first item is new: only that one is added.
    auto fresh = itemPush("defaults", {"redo", "cut"}, true);
    server().pluginActionItemPushMessage(fresh);

    DomainMessages sent = domain("defaults");
    EXPECT_EQ(codes(sent.defaults), (std::vector<std::string>{"copy", "paste", "redo"}));
    EXPECT_TRUE(sent.defaults.defaultitem());
    EXPECT_EQ(sent.defaults.timestamp(), 5u);
    // Default pushes are not recent items, and an item-only domain still
    // sends its (empty) set push.
    EXPECT_EQ(sent.recent.actionitems_size(), 0);
    EXPECT_EQ(sent.sets.actionitemset_size(), 0);
}

TEST_F(ActionItemsTest, SetPushReplacesTheDomainsSetsAndEmptyPushesAreIgnored)
{
    auto older = setPush("sets", "first");
    auto newer = setPush("sets", "second");
    newer.add_actionitemset()->CopyFrom(setPush("elsewhere", "third").actionitemset(0));
    EXPECT_TRUE(server().pluginActionItemSetPushMessage(older));
    EXPECT_TRUE(server().pluginActionItemSetPushMessage(newer));
    QueloMessages::ActionItemSetPushMessage noSets;
    noSets.set_timestamp(1);
    EXPECT_TRUE(server().pluginActionItemSetPushMessage(noSets));
    QueloMessages::ActionItemPushMessage noItems;
    noItems.set_timestamp(1);
    EXPECT_TRUE(server().pluginActionItemPushMessage(noItems));

    auto all = database(1);
    int setsDomains = 0;
    for (auto& [name, messages] : all) {
        EXPECT_FALSE(name.empty()) << "an empty push made a domain";
        EXPECT_NE(name, "elsewhere");
        if (name != "sets")
            continue;
        ++setsDomains;
        // The whole second push: both its sets, its timestamp and its flag.
        ASSERT_EQ(messages.sets.actionitemset_size(), 2);
        EXPECT_EQ(messages.sets.actionitemset(0).uuid(), "second");
        EXPECT_EQ(messages.sets.actionitemset(1).uuid(), "third");
        EXPECT_TRUE(messages.sets.defaultset());
        EXPECT_EQ(messages.defaults.actionitems_size(), 0);
        EXPECT_EQ(messages.recent.actionitems_size(), 0);
    }
    EXPECT_EQ(setsDomains, 1);
}

TEST_F(ActionItemsTest, DatabaseGoesToOneTabletInAscendingDomainOrder)
{
    for (const char* name : {"system", "sketchup", "maya"}) {
        auto push = itemPush(name, {std::string(name) + "-item"}, false);
        server().pluginActionItemPushMessage(push);
    }
    std::vector<std::string> order;
    for (auto& [name, messages] : database(12)) {
        if (name == "maya" || name == "sketchup" || name == "system")
            order.push_back(name);
    }
    EXPECT_EQ(order, (std::vector<std::string>{"maya", "sketchup", "system"}));
    for (const auto& sent : link->snapshot())
        EXPECT_FALSE(sent.broadcast);
}
