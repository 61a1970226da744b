#include "StandInMaya.h"

#include "TestSupport.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <sstream>
#include <thread>

namespace QueloTest {

namespace {

    bool writeLine(int fd, const std::string& line)
    {
        std::string bytes = line + "\n";
        return fd >= 0 && write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    }

    size_t countPrefix(const std::vector<std::string>& lines, const std::string& prefix)
    {
        return static_cast<size_t>(
            std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; }));
    }

} // namespace

std::vector<std::string> fileLines(const std::string& path)
{
    std::vector<std::string> lines;
    std::istringstream in(readFile(path));
    std::string line;
    while (std::getline(in, line))
        lines.push_back(line);
    return lines;
}

StandInMaya::StandInMaya(std::string folder)
    : folder_(std::move(folder))
    , hostJournal_(folder_ + "/host-journal")
    , sdkJournal_(folder_ + "/sdk-journal")
    , sdkControl_(folder_ + "/sdk-control")
{
}

StandInMaya::~StandInMaya()
{
    process_.stop();
    if (control_ >= 0)
        close(control_);
    if (sdkWriter_ >= 0)
        close(sdkWriter_);
}

bool StandInMaya::start(
    const std::string& apiVersion, const std::vector<std::string>& environment, const std::vector<std::string>& options)
{
    std::string hostControl = folder_ + "/host-control";
    if (mkfifo(hostControl.c_str(), 0600) != 0 || mkfifo(sdkControl_.c_str(), 0600) != 0)
        return false;
    std::string plugin = std::string(QUELO_MAYA_PLUGIN_DIR) + "/" + apiVersion + "/QueloMaya.so";
    std::vector<std::string> env = environment;
    env.push_back("QUELO_FAKE_SDK_JOURNAL=" + sdkJournal_);
    env.push_back("QUELO_FAKE_SDK_CONTROL=" + sdkControl_);
    std::string optionText;
    for (const std::string& option : options)
        optionText += " " + option;
    std::string script = "exec \"$0\" --journal \"$1\"" + optionText + " \"$2\" <\"$3\" >\"$4\" 2>\"$5\"";
    bool started = process_.start({ "/bin/sh", "-c", script, QUELO_MAYA_HOST, hostJournal_, plugin, hostControl,
                                      folder_ + "/stdout", folder_ + "/stderr" },
        env);
    // Read and write: the FIFO opens at once, before the shell opens its end.
    control_ = open(hostControl.c_str(), O_RDWR | O_CLOEXEC);
    sdkWriter_ = open(sdkControl_.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    return started && control_ >= 0 && sdkWriter_ >= 0 && waitUntil([this] {
        auto lines = hostLines();
        return countPrefix(lines, "loaded") + countPrefix(lines, "error") > 0;
    });
}

bool StandInMaya::send(const std::string& line)
{
    size_t before = countPrefix(hostLines(), "ack\t" + line);
    return writeLine(control_, line) && waitUntil([&] { return countPrefix(hostLines(), "ack\t" + line) > before; });
}

std::string StandInMaya::trigger(const std::string& line)
{
    std::string verb = line.substr(0, line.find(' '));
    std::string prefix = "result\t" + verb + "\t";
    size_t before = countPrefix(sdkLines(), prefix);
    if (!writeLine(sdkWriter_, line) || !waitUntil([&] { return countPrefix(sdkLines(), prefix) > before; }))
        return "timeout";
    std::vector<std::string> lines = sdkLines();
    for (auto it = lines.rbegin(); it != lines.rend(); ++it)
        if (it->rfind(prefix, 0) == 0)
            return it->substr(prefix.size());
    return "timeout";
}

int StandInMaya::quit()
{
    writeLine(control_, "quit");
    return process_.wait(10000);
}

std::vector<std::string> StandInMaya::hostLines() const { return fileLines(hostJournal_); }

std::vector<std::string> StandInMaya::sdkLines() const { return fileLines(sdkJournal_); }

std::vector<StandInMaya::Command> StandInMaya::commands(bool withPolling) const
{
    std::vector<Command> commands;
    for (const std::string& line : hostLines()) {
        std::istringstream in(line);
        std::string kind, display, undo, thread, text;
        if (!std::getline(in, kind, '\t') || kind != "command")
            continue;
        std::getline(in, display, '\t');
        std::getline(in, undo, '\t');
        std::getline(in, thread, '\t');
        std::getline(in, text);
        if (withPolling || text != "repeatLast -q")
            commands.push_back({ display == "1", undo == "1", thread, text });
    }
    return commands;
}

std::string StandInMaya::mappings() const { return readFile("/proc/" + std::to_string(process_.pid()) + "/maps"); }

std::string StandInMaya::standardError() const { return readFile(folder_ + "/stderr"); }

std::string StandInMaya::standardOutput() const { return readFile(folder_ + "/stdout"); }

} // namespace QueloTest
