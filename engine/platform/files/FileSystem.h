#pragma once
// The operating system's directory walks and folder making, for the file
// layer.

#include <string>
#include <vector>

namespace engine {
namespace platform {

// Appends the entries of a directory as full paths, folders with a trailing
// "/"; recursive walks skip names starting with "." and descend into folders.
// The walk ends at a name or path longer than the system allows; entries that
// cannot be stat'ed are skipped.
void listDirectory(const std::string& dirPath, std::vector<std::string>* files, bool recursive);
// Makes the directory and every missing one above it; a path component
// splits at any of `separators`. True when the path is a directory at the
// end (a file standing in its place also gives false).
bool makeDirectories(const std::string& path, const char* separators = "/");
// Removes a file or a folder with everything below it, deepest first, without
// following links; reportFailure gets each path that could not be removed.
bool removeTree(const std::string& path, void (*reportFailure)(const char* path));

} // namespace platform
} // namespace engine
