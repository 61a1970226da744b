#pragma once

#include "ChildProcess.h"
#include "TestSupport.h"

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace QueloTest {

// The stand-in Maya host as a child process, with a QueloMaya.so loaded.
// Control lines go to its standard input through a FIFO; its journal, its
// standard error and (with the fake library) the fake's journal are files in
// the folder given, which the caller owns.
class StandInMaya {
public:
    // One "command" line of the host's journal.
    struct Command {
        bool display;
        bool undo;
        std::string thread;
        std::string text;
    };

    explicit StandInMaya(std::string folder);
    ~StandInMaya();

    bool start(const std::string& apiVersion = "201203", const std::vector<std::string>& environment = {},
        const std::vector<std::string>& options = {});
    // Sends a control line and waits for the host to acknowledge it.
    bool send(const std::string& line);
    // Writes a trigger line for the fake library and waits for its result
    // line, returned without "result\t<verb>\t".
    std::string trigger(const std::string& line);
    // Ends the host by "quit"; its exit status.
    int quit();

    std::vector<std::string> hostLines() const;
    std::vector<std::string> sdkLines() const;
    // The commands run since the host started, without the timer's polling.
    std::vector<Command> commands(bool withPolling = false) const;
    std::string standardError() const;
    std::string standardOutput() const;
    pid_t pid() const { return process_.pid(); }
    // The libraries mapped into the host, from /proc.
    std::string mappings() const;
    const std::string& sdkControl() const { return sdkControl_; }
    const std::string& sdkJournal() const { return sdkJournal_; }

private:
    std::string folder_;
    std::string hostJournal_;
    std::string sdkJournal_;
    std::string sdkControl_;
    ChildProcess process_;
    int control_ = -1;
    int sdkWriter_ = -1;
};

// The lines of a file; none when it is missing.
std::vector<std::string> fileLines(const std::string& path);

} // namespace QueloTest
