#pragma once
// What the machine tells about itself, for the game's device queries.

#include <string>

namespace providers {

namespace DeviceFacts {
// The machine field of uname, e.g. "x86_64".
std::string machineName();
// The DMI product name, or "Linux" where the firmware gives none.
std::string modelName();
// Birth time of a file in seconds since 1970; false where the file system
// keeps none or the file cannot be read.
bool birthTime(const std::string& path, double* seconds);
// A per-installation identifier in the form of a UUID: a hash of the
// machine id and the bundle id, so the machine id itself never leaves the
// process. Kept in `storeFile`, so it stays the same even if the inputs change.
std::string deviceIdentifier(const std::string& bundleId, const std::string& storeFile);
} // namespace DeviceFacts

} // namespace providers
