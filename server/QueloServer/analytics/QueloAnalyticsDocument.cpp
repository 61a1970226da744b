#include "QueloAnalyticsDocument.h"

namespace {

const char kClients[] = "client_connections";
const char kPlugins[] = "plugin_connections";
const char kMessages[] = "messages";
const char kSessionId[] = "session_id";
const char kClientId[] = "client_id";
const char kStopTime[] = "stop_time";

Json::Value time(uint64_t now)
{
    return Json::Value(static_cast<Json::UInt64>(now));
}

Json::Value clientEntry(const std::string& sessionId, int clientId, const std::string& environment,
                        const std::string& version)
{
    Json::Value entry(Json::objectValue);
    entry[kSessionId] = sessionId;
    entry[kClientId] = clientId;
    entry["client_environment"] = environment;
    entry["client_version"] = version;
    return entry;
}

Json::Value pluginEntry(const std::string& sessionId, const std::string& pluginName)
{
    Json::Value entry(Json::objectValue);
    entry[kSessionId] = sessionId;
    entry["plugin_name"] = pluginName;
    return entry;
}

// Adds one to counters[group][counter].
void increment(Json::Value& counters, const std::string& group, const std::string& counter)
{
    if (!counters.isObject())
        counters = Json::Value(Json::objectValue);
    Json::Value& groupCounts = counters[group];
    if (!groupCounts.isObject())
        groupCounts = Json::Value(Json::objectValue);
    const Json::Value& old = groupCounts[counter];
    Json::Int64 count = old.isIntegral() ? old.asInt64() : 0;
    groupCounts[counter] = count + 1;
}

} // namespace

// The value under the key, made of that type when absent or of another.
// Changed in place: a copy per report would cost a copy of every entry for
// each counted message.
Json::Value& QueloAnalyticsDocument::member(const char* key, Json::ValueType type)
{
    if (!currentDocument.isObject())
        currentDocument = Json::Value(Json::objectValue);
    Json::Value& stored = currentDocument[key];
    if (stored.type() != type)
        stored = Json::Value(type);
    return stored;
}

// The value under the key, or null; never adds the key.
const Json::Value& QueloAnalyticsDocument::existing(const char* key) const
{
    if (!currentDocument.isObject())
        return Json::Value::nullSingleton();
    const Json::Value& stored = currentDocument[key];
    return stored.isArray() ? stored : Json::Value::nullSingleton();
}

int QueloAnalyticsDocument::findBySession(const Json::Value& entries, const std::string& sessionId)
{
    for (Json::ArrayIndex i = 0; i < entries.size(); ++i) {
        const Json::Value& id = entries[i][kSessionId];
        if (id.isString() && id.asString() == sessionId)
            return static_cast<int>(i);
    }
    return -1;
}

Json::Value& QueloAnalyticsDocument::clientEntries()
{
    const Json::Value& before = existing(kClients);
    if (!before.isArray())
        liveClients.clear();
    return member(kClients, Json::arrayValue);
}

void QueloAnalyticsDocument::appendClient(Json::Value entry)
{
    Json::Value& clients = clientEntries();
    liveClients.push_back(clients.size());
    clients.append(std::move(entry));
}

int QueloAnalyticsDocument::findLive(const std::function<bool(const Json::Value&)>& matches) const
{
    const Json::Value& clients = existing(kClients);
    if (!clients.isArray())
        return -1;
    for (size_t i = 0; i < liveClients.size(); ++i) {
        if (matches(clients[liveClients[i]]))
            return static_cast<int>(i);
    }
    return -1;
}

int QueloAnalyticsDocument::findLiveSession(const std::string& sessionId) const
{
    return findLive([&](const Json::Value& entry) {
        const Json::Value& id = entry[kSessionId];
        return id.isString() && id.asString() == sessionId;
    });
}

int QueloAnalyticsDocument::findLiveClient(int clientId) const
{
    return findLive([&](const Json::Value& entry) {
        const Json::Value& id = entry[kClientId];
        return id.isIntegral() && id.asInt64() == clientId;
    });
}

void QueloAnalyticsDocument::trackAction(const std::string& name, uint64_t now)
{
    currentDocument[name] = time(now);
}

void QueloAnalyticsDocument::trackClientStart(const std::string& sessionId, int clientId,
                                              const std::string& environment, const std::string& version,
                                              uint64_t now)
{
    Json::Value entry = clientEntry(sessionId, clientId, environment, version);
    entry["start_time"] = time(now);
    appendClient(std::move(entry));
}

Json::Value QueloAnalyticsDocument::trackClientStop(const std::string& sessionId, int clientId,
                                                    const std::string& environment, const std::string& version,
                                                    uint64_t now)
{
    int found = findLiveSession(sessionId);
    if (found >= 0) {
        clientEntries()[liveClients[static_cast<size_t>(found)]][kStopTime] = time(now);
    } else {
        Json::Value entry = clientEntry(sessionId, clientId, environment, version);
        entry[kStopTime] = time(now);
        appendClient(std::move(entry));
    }
    return commitClient(clientId);
}

void QueloAnalyticsDocument::trackPluginStart(const std::string& sessionId, const std::string& pluginName,
                                              uint64_t now)
{
    Json::Value entry = pluginEntry(sessionId, pluginName);
    entry["start_time"] = time(now);
    member(kPlugins, Json::arrayValue).append(entry);
}

void QueloAnalyticsDocument::trackPluginStop(const std::string& sessionId, const std::string& pluginName,
                                             uint64_t now)
{
    Json::Value& plugins = member(kPlugins, Json::arrayValue);
    int found = findBySession(plugins, sessionId);
    if (found >= 0) {
        plugins[found][kStopTime] = time(now);
    } else {
        Json::Value entry = pluginEntry(sessionId, pluginName);
        entry[kStopTime] = time(now);
        plugins.append(entry);
    }
}

void QueloAnalyticsDocument::countAction(const std::string& counter, const std::string& group, int clientId)
{
    int found = findLiveClient(clientId);
    if (found < 0)
        increment(member(kMessages, Json::objectValue), group, counter);
    else
        increment(clientEntries()[liveClients[static_cast<size_t>(found)]][kMessages], group, counter);
}

Json::Value QueloAnalyticsDocument::commitClient(int clientId)
{
    Json::Value committed(Json::objectValue);
    int found = findLiveClient(clientId);
    if (found < 0)
        return committed;
    auto live = liveClients.begin() + found;
    committed[kClients].append(Json::Value(Json::objectValue));
    committed[kClients][0].swap(clientEntries()[*live]);
    liveClients.erase(live);
    return committed;
}

Json::Value QueloAnalyticsDocument::commitAll()
{
    Json::Value committed = currentDocument;
    currentDocument = Json::Value();
    liveClients.clear();
    return committed;
}

std::string QueloAnalyticsDocument::encode(Json::Value committed, const Header& header)
{
    if (!committed.isObject())
        committed = Json::Value(Json::objectValue);
    committed["analytics_version"] = 2;
    committed["server_id"] = header.serverId;
    committed["server_environment"] = header.environment;
    committed["server_version"] = header.version;
    Json::StreamWriterBuilder compact;
    compact["indentation"] = "";
    return Json::writeString(compact, committed) + "\n";
}
