#pragma once

#include "QueloDeviceLink.h"
#include "QueloMessages.pb.h"
#include "QueloPBStream.h"
#include "QueloSketchServer.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class QueloServerPlugin;
class QueloPBFile;
class QueloPBFileOOBStream;
class QueloLogThread;
class QueloAnalyticsWorker;
class QueloRingMenu;
// The screenshot queue; the core creates the one instance with itself.
class QueloScreenshotThread;

// The routing core: the plug-in list and the dispatch of tablet messages, the
// files tablets may fetch, the action-item database, the context broadcast to
// every tablet and the server's identity. One instance, reached through
// sharedServer(); every operation may be called from any thread.
//
// Lock order: serverLock, pluginLock, then fileLock or domainLock, then the
// device link's own locks. The foreground-process lock is innermost.
class QueloServer {
public:
    struct QueloServerPluginEntry {
        int priority;
        QueloServerPlugin* plugin;   // not owned
    };

    struct QueloPBFileEntry {
        uint32_t fileRef;
        QueloPBFile* file;           // owned
    };

    // What the database keeps for one action-item domain.
    struct domainDefaults {
        QueloMessages::ActionItemSetPushMessage actionItemSets;
        QueloMessages::ActionItemPushMessage defaultItems;
        std::deque<QueloMessages::ActionItem> recentItems;   // oldest first, at most 100
    };

    static const unsigned kMaxRecentItems = 100;
    // The port the device listener asks for.
    static constexpr unsigned kDevicePort = 62433;

    // Constructed on the first call, destroyed at process exit. The built-in
    // plug-ins are registered by QueloBuiltInPlugins::registerAll().
    static QueloServer& sharedServer();

    QueloServer(const QueloServer&) = delete;
    QueloServer& operator=(const QueloServer&) = delete;

    // --- plug-in list and dispatch ---

    // Appends the plug-in and keeps the list stably sorted by priority, so
    // equal priorities keep their registration order.
    void registerPlugin(QueloServerPlugin* plugin, int priority);
    // Runs the plug-in's shutdown() then pluginUnloaded() and unlists it; a
    // plug-in that is not listed is left alone.
    void deRegisterPlugin(QueloServerPlugin* plugin);
    // A copy of the list in dispatch order.
    std::vector<QueloServerPluginEntry> pluginEntries();

    // Creates the usage-statistics thread when no statistics instance is
    // live yet, calls start() on every plug-in in dispatch order, creates the
    // device listener on kDevicePort when no device link is installed yet
    // and records "server_start". Called once, on the main thread.
    void startServer();
    // Runs once; later calls do nothing. Stops the logger and the device
    // link (every tablet connection closes, then the TLS endpoint shuts
    // down), deregisters every plug-in, records "server_stop", commits the
    // statistics and stops their thread, and releases every registered file.
    void shutdown();
    bool isFirstApplicationInstance();

    // Whether a plug-in other than the asking one has a live client in front.
    bool willConsumePanCommand(QueloServerPlugin* plugin);

    // Each offers the message to the plug-ins in dispatch order until one
    // handles it; true when one did, and then the message is counted.
    bool handleQueloMessage(QueloMessages::QueloMessage& message, QueloPBStream::QueloPBStreamMessage& raw,
                            unsigned deviceId);
    bool handleMenuMessage(QueloMessages::MenuMessage& message, QueloPBStream::QueloPBStreamMessage& raw,
                           unsigned deviceId);
    bool handleKeyboardMessage(QueloMessages::KeyboardMessage& message, QueloPBStream::QueloPBStreamMessage& raw,
                               unsigned deviceId);
    bool handleOpcodeMessage(QueloMessages::OpcodeMessage& message, QueloPBStream::QueloPBStreamMessage& raw,
                             unsigned deviceId);
    bool handleScreenshotMessage(QueloMessages::ScreenshotMessage& message, QueloPBStream::QueloPBStreamMessage& raw,
                                 unsigned deviceId);
    bool handleActionItemActivityMessage(QueloMessages::ActionItemActivityMessage& message,
                                         QueloPBStream::QueloPBStreamMessage& raw, QueloRingMenu* ringMenu);
    bool handleActionItemPushMessage(QueloMessages::ActionItemPushMessage& message,
                                     QueloPBStream::QueloPBStreamMessage& raw);
    // Counted under "unknown_messages" whether or not a plug-in handles it.
    bool handleUnknownMessage(int type, QueloPBStream::QueloPBStreamMessage& raw, unsigned deviceId);

    // --- the device link ---

    // Both do nothing while no device link is installed.
    void sendPBMessage(int deviceId, QueloMessages::MessageType type, const google::protobuf::Message* message);
    void broadcastPBMessage(QueloMessages::MessageType type, const google::protobuf::Message* message);
    // Null until the device listener is installed.
    QueloDeviceLink* deviceServer();
    // Takes ownership and deletes the previous link. Install it before
    // messages flow; the link lives until replaced or until the core is
    // destroyed.
    void installDeviceLink(std::unique_ptr<QueloDeviceLink> link);
    // The screenshot queue; null only after the core has been destroyed.
    QueloScreenshotThread* screenshotThread();

    // --- the front application ---

    // Records the front application's process id and, when it changed,
    // rebuilds and broadcasts the context.
    void updatePID(unsigned pid);
    // The last recorded process id; the argument has no effect.
    static unsigned foregroundPID(bool unused = false);

    // --- files tablets may fetch ---

    // Each returns the new reference (from 1, never reused) or 0 when the
    // file is not valid; an invalid file object, also one handed over, is
    // destroyed. A path must name a regular file.
    unsigned registerFile(std::string name, std::string path, bool compress);
    unsigned registerFile(std::string name, char* bytes, unsigned long length, bool compress);
    unsigned registerFileAndTakeOwnership(QueloPBFile* file);
    QueloPBFile* fileWithReference(unsigned fileRef);
    // A copy of the file's content, taken under the registry's lock; false
    // when no file has the reference or its content cannot be read.
    bool copyFileBytes(unsigned fileRef, std::string& bytes);
    bool deRegisterFile(unsigned fileRef);
    // The answer to a tablet's file request; *stream receives the chunk
    // source when the file goes out in chunks and is untouched otherwise.
    QueloMessages::FileResponseMessage handleFileRequestMessage(QueloMessages::FileRequestMessage& request,
                                                                QueloPBStream::QueloPBStreamMessage& raw,
                                                                QueloPBFileOOBStream** stream, unsigned deviceId);

    // --- action-item database ---

    // Store what a host plug-in or SketchUp pushed; the callers broadcast it.
    bool pluginActionItemSetPushMessage(QueloMessages::ActionItemSetPushMessage& push);
    bool pluginActionItemPushMessage(QueloMessages::ActionItemPushMessage& push);
    // Sends the whole database to one tablet, domain by domain.
    void deviceDomainDatabaseRequest(int deviceId);

    // --- context ---

    // Rebuilds the context from the plug-ins, stores and broadcasts it.
    void updateContext();

    // --- identity ---

    // The persistent server identifier ("ServerUUID" under Quelo/Server).
    std::string getServerUUID();
    // A new random UUID: 36 upper-case characters, version 4; empty when no
    // random bytes are available.
    static std::string generateUUID();
    std::string name();
    std::string version();
    // "Linux %d.%d.%d" from the kernel release.
    std::string environment();
    uint32_t timestamp();

    // --- sketch overlay ---

    // Each passes one tablet's overlay, region or stroke on to the sketch
    // overlay and answers true.
    bool initDeviceOverlay(unsigned deviceId);
    // On the main thread, once the overlay's window may be made.
    bool initDeviceSketch(unsigned deviceId);
    bool uninitDeviceOverlay(unsigned deviceId);
    // The screen area (from the first screen's top-left) the tablet's strokes map onto.
    bool updateDeviceOverlayCenter(unsigned deviceId, unsigned x, unsigned y, unsigned width, unsigned height);
    // A 12-touch pan: its start carries the drawing area's size, its moves the
    // points, its end finishes the drawing.
    bool handleDeviceSketch(unsigned deviceId, QueloMessages::QueloMessage& message);

private:
    friend class QueloServerPlugin;

    QueloServer();
    ~QueloServer();

    // The base plug-in destructor: unlists without calling into the plug-in.
    static void pluginDestroyed(QueloServerPlugin* plugin);
    void removeEntry(QueloServerPlugin* plugin);
    void sortPlugins();
    QueloServerPlugin* firstPlugin();
    void releaseAllFiles();

    void storeRecentItems(domainDefaults& entry, const QueloMessages::ActionItemPushMessage& push);
    void storeDefaultItems(domainDefaults& entry, const QueloMessages::ActionItemPushMessage& push);
    void sendDomain(int deviceId, const domainDefaults& entry);
    void offerContext(QueloMessages::ContextMessage& context);

    std::recursive_mutex serverLock;
    std::recursive_mutex pluginLock;
    std::recursive_mutex fileLock;
    std::recursive_mutex domainLock;
    std::mutex uuidLock;

    bool shutdown_done = false;
    QueloLogThread* logThread_ = nullptr;
    QueloAnalyticsWorker* analyticsThread = nullptr;   // the usage statistics, from startServer
    std::atomic<QueloDeviceLink*> deviceServer_{nullptr};
    QueloScreenshotThread* screenshotThread_ = nullptr;

    std::vector<QueloServerPluginEntry> pluginList;
    std::vector<QueloPBFileEntry> files;
    uint32_t lastFileRef = 0;
    std::map<std::string, domainDefaults> domains;
    QueloMessages::ContextMessage currentContext;
    std::string staticUUID;
    // The tablets' sketch overlays; the proxies call back through
    // initDeviceSketch.
    QueloSketchServer sketchServer;

    static std::recursive_mutex _pidCriticalSection;
    static unsigned _foregroundPID;
    // The live instance; null before construction and after destruction.
    static std::atomic<QueloServer*> liveServer_;
};
