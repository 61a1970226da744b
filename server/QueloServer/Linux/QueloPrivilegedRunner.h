#pragma once

#include <memory>
#include <string>
#include <vector>

// Runs a tool with administrator rights. The tool and its arguments are an
// argument vector, never a shell text. Tests replace it with a recording one.
class QueloPrivilegedRunner {
public:
    virtual ~QueloPrivilegedRunner() = default;

    // Whether privileged steps can be run at all here.
    virtual bool available() = 0;
    // Runs arguments[0] (an absolute path) with the rest as its arguments and
    // waits for it; its exit status, or -1 when it could not run or died.
    virtual int run(const std::vector<std::string>& arguments) = 0;

    // pkexec, which asks through the desktop's polkit agent.
    static std::unique_ptr<QueloPrivilegedRunner> pkexec();
};
