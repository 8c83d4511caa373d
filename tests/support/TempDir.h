#pragma once

#include <string>

namespace testsupport {

// A new folder "/tmp/<prefix>XXXXXX"; its path ends with "/" (empty when it
// could not be made).
std::string makeTempDir(const std::string& prefix);
// Removes a folder and everything below it; false when something stayed.
bool removeTree(const std::string& path);

// Writes a file, creating the folders on its path; false when it failed.
bool writeFile(const std::string& path, const std::string& content);
// The whole file, or "" when it can't be read.
std::string readFile(const std::string& path);

} // namespace testsupport
