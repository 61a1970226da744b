#include "QueloAnalyticsWorker.h"

#include "QueloCommon.h"
#include "QueloLogThread.h"
#include "QueloServer.h"

#include <ctime>
#include <vector>

#ifndef QUELO_USAGE_LOG_BASE
#define QUELO_USAGE_LOG_BASE ""
#endif

namespace {

uint64_t now()
{
    return static_cast<uint64_t>(time(nullptr));
}

} // namespace

QueloAnalyticsWorker::QueloAnalyticsWorker(Settings settings)
    : header(std::move(settings.header)),
      file(std::move(settings.filePath)),
      upload(settings.baseAddress, std::move(settings.caFile))
{
    _startThread();
    becomeLive(this);
}

QueloAnalyticsWorker::~QueloAnalyticsWorker()
{
    stopBeingLive(this);
    {
        std::lock_guard<std::recursive_mutex> guard(documentLock);
        shuttingDown = true;
    }
    stopLoop();
}

QueloAnalyticsWorker::Settings QueloAnalyticsWorker::serverSettings(QueloServer& server)
{
    Settings settings;
    settings.header = {server.getServerUUID(), server.environment(), server.version()};
    QueloCommon::CreateAppDataDirectory();
    settings.filePath = QueloCommon::GetAppDataDirectory() + "analytics";
    settings.baseAddress = QUELO_USAGE_LOG_BASE;
    return settings;
}

void QueloAnalyticsWorker::trackAction(const std::string& name)
{
    std::lock_guard<std::recursive_mutex> guard(documentLock);
    if (!shuttingDown)
        currentDocument.trackAction(name, now());
}

void QueloAnalyticsWorker::trackClientStart(const std::string& sessionId, int clientId,
                                            const std::string& environment, const std::string& version)
{
    std::lock_guard<std::recursive_mutex> guard(documentLock);
    if (!shuttingDown)
        currentDocument.trackClientStart(sessionId, clientId, environment, version, now());
}

void QueloAnalyticsWorker::trackClientStop(const std::string& sessionId, int clientId,
                                           const std::string& environment, const std::string& version)
{
    std::lock_guard<std::recursive_mutex> guard(documentLock);
    if (!shuttingDown)
        queue(currentDocument.trackClientStop(sessionId, clientId, environment, version, now()));
}

void QueloAnalyticsWorker::trackPluginStart(const std::string& sessionId, const std::string& pluginName)
{
    std::lock_guard<std::recursive_mutex> guard(documentLock);
    if (!shuttingDown)
        currentDocument.trackPluginStart(sessionId, pluginName, now());
}

void QueloAnalyticsWorker::trackPluginStop(const std::string& sessionId, const std::string& pluginName)
{
    std::lock_guard<std::recursive_mutex> guard(documentLock);
    if (!shuttingDown)
        currentDocument.trackPluginStop(sessionId, pluginName, now());
}

void QueloAnalyticsWorker::countAction(const std::string& counter, const std::string& group, int clientId)
{
    std::lock_guard<std::recursive_mutex> guard(documentLock);
    if (!shuttingDown)
        currentDocument.countAction(counter, group, clientId);
}

void QueloAnalyticsWorker::prepareForShutdown()
{
    std::lock_guard<std::recursive_mutex> guard(documentLock);
    if (!shuttingDown)
        queue(currentDocument.commitAll());
}

// Called with the document lock held.
void QueloAnalyticsWorker::queue(Json::Value committed)
{
    pendingDocuments.push_back(std::move(committed));
    _ResumeThread();
}

void QueloAnalyticsWorker::_threadEntryPoint()
{
    while (!stopRequested) {
        flushToServer();
        if (stopRequested)
            break;
        _SleepThread();
        flushToFile();
    }
    // What was committed before the stop still reaches the file.
    flushToFile();
}

void QueloAnalyticsWorker::flushToFile()
{
    std::lock_guard<std::recursive_mutex> objectGuard(objectLock);
    std::vector<std::string> records;
    {
        std::lock_guard<std::recursive_mutex> guard(documentLock);
        for (Json::Value& committed : pendingDocuments)
            records.push_back(QueloAnalyticsDocument::encode(std::move(committed), header));
        pendingDocuments.clear();
    }
    if (records.empty())
        return;
    QueloLog(LOG_TYPE::DEBUG, "Flushing analytics to file");
    file.append(records);
}

// Posts the records oldest first and removes those that got an answer. A
// record that could not be sent stays, with every later one, for the next
// pass.
void QueloAnalyticsWorker::flushToServer()
{
    if (!upload.usable())
        return;
    std::vector<std::string> records = file.records();
    size_t answered = 0;
    while (answered < records.size() && !stopRequested &&
           upload.post(records[answered], stopRequested) == QueloAnalyticsUpload::Result::Answered)
        ++answered;
    if (answered > 0)
        file.dropFirst(answered);
}
