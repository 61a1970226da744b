#pragma once

#include <memory>
#include <string>

// The user's session login items: the desktop entries of the XDG autostart
// folder ("$XDG_CONFIG_HOME/autostart/", else "$HOME/.config/autostart/").
// An entry stands for the program its Exec line starts; it belongs to an
// application when that program lies inside the application's folder.
class QueloLoginItems {
public:
    // The list of this session; null when no autostart folder can be named.
    static std::unique_ptr<QueloLoginItems> sessionLoginItems();

    explicit QueloLoginItems(std::string folder);

    // Adds (or rewrites) this application's entry, which starts the program.
    bool add(const std::string& programPath);
    // Removes every entry whose program belongs to the application folder;
    // false when one could not be removed.
    bool removeBelongingTo(const std::string& applicationFolder);
    // Whether an entry's program belongs to the application folder.
    bool containsBelongingTo(const std::string& applicationFolder);

    const std::string& folder() const { return folder_; }
    // The file name of this application's own entry.
    static const char* entryFileName();
    // The running program, resolved; empty when it cannot be found.
    static std::string currentProgram();

private:
    // Entries whose program resolves (names an existing file) and belongs.
    template <class Visit> void forEachEntryBelongingTo(const std::string& applicationFolder, Visit visit);
    bool makeFolder();

    std::string folder_;
};
