#pragma once

#include <string>

// The installer's unprivileged file steps. Each answers 0 or the errno of
// its failure; EACCES and EPERM mean the user may not write there. Tests
// derive from it to refuse steps.
class QLPluginManagerFiles {
public:
    virtual ~QLPluginManagerFiles() = default;

    // The folder and its missing parents (mkdir -p).
    virtual int createDirectories(const std::string& folder);
    // Copies a regular file through a temporary file in the destination's
    // folder renamed into place: a failed copy leaves the old file, and a
    // link at the destination is replaced, never followed. The source's
    // modification time and permission bits are kept.
    virtual int copyFile(const std::string& source, const std::string& destination);

    // Whether the error means that writing is not permitted.
    static bool isPermissionError(int error);
};
