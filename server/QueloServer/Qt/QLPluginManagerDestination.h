#pragma once

#include <string>
#include <vector>

// A folder that administrator rights are about to write into, checked one
// component at a time. In a folder that others may write, anyone can put a
// link (or a folder of their own, later swapped for a link) where our folder
// should be and so steer a privileged write anywhere; such a folder is
// refused, and links are resolved so that the privileged steps follow none.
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
    bool refuse_(const std::string& path, const char* why);

    std::string problem_;
    std::string existing_ = "/";
    std::vector<std::string> missing_;
    bool existingIsShared_ = false;
};
