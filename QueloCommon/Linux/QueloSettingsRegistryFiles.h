#pragma once

#include <string>

// File handling shared by the settings files and the credential file: whole
// reads, atomic private writes, and keeping unreadable files aside. Nothing
// here logs: callers may hold locks that must not enclose the logger's, so a
// failure is described in `error` for the caller to log.
namespace QueloSettingsRegistryFiles {

enum class ReadResult { Read, Missing, Failed };

// Reads a regular file whole. Missing only when there is no file at all.
ReadResult readWhole(const std::string& path, std::string& contents, std::string& error);

// Writes a temporary file (mode 0600) in the same folder, flushes it to disk
// and renames it over the path, so a reader sees the old file or the new one,
// never half of one. The temporary has no name until it is whole, where the
// file system allows that. On failure errno holds the system's reason too.
bool writeAtomically(const std::string& path, const std::string& contents, std::string& error);

// Removes temporaries of the path that a killed writer left (the path, a dot
// and six letters or digits). Called once before the path is first used, as
// they may hold a full copy of secrets.
void removeStaleTemporaries(const std::string& path);

// Renames the file to path + ".corrupt" (or ".corrupt.N" when that is taken)
// so that it is kept rather than overwritten; the new name, or "" on failure.
std::string moveAside(const std::string& path, std::string& error);

} // namespace QueloSettingsRegistryFiles
