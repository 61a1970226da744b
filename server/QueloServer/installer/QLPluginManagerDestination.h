#pragma once

#include <sys/stat.h>

#include <string>
#include <vector>

// A folder that administrator rights are about to write into, checked one
// component at a time. Whoever may rename what a folder on the way holds can
// put a link where our folder should be, even after the check, and so steer a
// privileged write anywhere. So every folder from / down, links resolved,
// must be root's or the installing user's, and writable by others only when
// it is root's sticky folder; links are resolved so that the privileged steps
// follow none.
class QLPluginManagerDestination {
public:
    // Resolves the absolute folder as far as it exists.
    static QLPluginManagerDestination resolve(const std::string& folder);

    // Why administrator rights may not write there; empty when they may.
    const std::string& problem() const { return problem_; }
    // The folder's existing part, every link resolved.
    const std::string& existing() const { return existing_; }
    // The names still to be made beneath it, outermost first.
    const std::vector<std::string>& missing() const { return missing_; }
    // Whether others may write the existing part, so that a missing folder
    // must be made without following anything planted meanwhile.
    bool existingIsShared() const { return existingIsShared_; }
    // The whole folder with every existing link resolved.
    std::string path() const;
    // The outermost missing folder; empty when none is missing.
    std::string firstMissing() const;

private:
    bool step_(const std::string& name, std::vector<std::string>& pending, int& links);
    bool trusted_(const std::string& path, const struct stat& info);
    bool refuse_(const std::string& path, const std::string& why);

    std::string problem_;
    std::string existing_ = "/";
    std::vector<std::string> missing_;
    bool existingIsShared_ = false;
};
