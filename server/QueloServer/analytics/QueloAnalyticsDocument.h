#pragma once

#include <json/json.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// The live statistics document and the changes each report makes to it.
// Not locked: the statistics thread guards it with its document lock.
class QueloAnalyticsDocument {
public:
    // The keys every record carries besides its committed document.
    struct Header {
        std::string serverId;
        std::string environment;
        std::string version;
    };

    void trackAction(const std::string& name, uint64_t now);
    void trackClientStart(const std::string& sessionId, int clientId, const std::string& environment,
                          const std::string& version, uint64_t now);
    // Stops the session's entry (or adds one without "start_time") and
    // returns the client's committed document.
    Json::Value trackClientStop(const std::string& sessionId, int clientId, const std::string& environment,
                                const std::string& version, uint64_t now);
    void trackPluginStart(const std::string& sessionId, const std::string& pluginName, uint64_t now);
    void trackPluginStop(const std::string& sessionId, const std::string& pluginName, uint64_t now);
    void countAction(const std::string& counter, const std::string& group, int clientId);

    // {"client_connections": [the client's entry]}, leaving an empty object in
    // its place; an empty object when no entry has that client id.
    Json::Value commitClient(int clientId);
    // The whole document; the live one starts again empty.
    Json::Value commitAll();

    const Json::Value& current() const { return currentDocument; }

    // One record: the document with the header keys, compact, keys in
    // ascending order, ended by a newline.
    static std::string encode(Json::Value committed, const Header& header);

private:
    Json::Value& member(const char* key, Json::ValueType type);
    const Json::Value& existing(const char* key) const;
    static int findBySession(const Json::Value& entries, const std::string& sessionId);
    Json::Value& clientEntries();
    void appendClient(Json::Value entry);
    // Positions in liveClients, first match first; -1 when none.
    int findLive(const std::function<bool(const Json::Value&)>& matches) const;
    int findLiveSession(const std::string& sessionId) const;
    int findLiveClient(int clientId) const;

    Json::Value currentDocument;
    // Array positions of the client entries not yet committed, ascending.
    // Committed entries stay as empty objects, one per connection ever made,
    // so lookups skip them instead of scanning them for every counted message.
    std::vector<Json::ArrayIndex> liveClients;
};
