#pragma once

#include "Posix/QueloThreadImplPosix.h"
#include "QueloAnalyticsDocument.h"
#include "QueloAnalyticsFile.h"
#include "QueloAnalyticsThread.h"
#include "QueloAnalyticsUpload.h"

#include <deque>
#include <mutex>
#include <string>

class QueloServer;

// The live statistics instance: keeps the document, writes each committed
// part as a record to the file and posts the file's records, on a thread of
// its own. Posts run without the object lock and stop as soon as a stop is
// requested, so stopping never waits for the endpoint; the records not
// posted stay in the file for the next pass.
class QueloAnalyticsWorker : public QueloAnalyticsThread, public QueloThreadImplPosix {
public:
    struct Settings {
        QueloAnalyticsDocument::Header header;
        std::string filePath;
        std::string baseAddress;   // empty: records stay in the file
        std::string caFile;        // empty: the system's certificates
    };

    // Starts the thread, then becomes the live instance.
    explicit QueloAnalyticsWorker(Settings settings);
    // Unlists itself, waiting for reports in progress, and ends the thread
    // after it has written every committed document.
    ~QueloAnalyticsWorker() override;

    // What the server's own instance uses: its identity, the file
    // "analytics" in the data folder and the build's usage-log address.
    static Settings serverSettings(QueloServer& server);

protected:
    void trackAction(const std::string& name) override;
    void trackClientStart(const std::string& sessionId, int clientId, const std::string& environment,
                          const std::string& version) override;
    void trackClientStop(const std::string& sessionId, int clientId, const std::string& environment,
                         const std::string& version) override;
    void trackPluginStart(const std::string& sessionId, const std::string& pluginName) override;
    void trackPluginStop(const std::string& sessionId, const std::string& pluginName) override;
    void countAction(const std::string& counter, const std::string& group, int clientId) override;
    void prepareForShutdown() override;

    void _threadEntryPoint() override;

private:
    void queue(Json::Value committed);
    void flushToFile();
    void flushToServer();

    QueloAnalyticsDocument::Header header;
    QueloAnalyticsFile file;
    QueloAnalyticsUpload upload;

    std::recursive_mutex documentLock;
    QueloAnalyticsDocument currentDocument;
    std::deque<Json::Value> pendingDocuments;
    bool shuttingDown = false;
};
