#pragma once
// The one way the host replaces a file: written to a temporary file beside
// it, synced, then renamed over it, so a reader sees the old file or the new
// one and never half of one. A replaced file keeps its mode; a new one gets
// 0644.

#include <cstdio>
#include <functional>
#include <string>

namespace engine {
namespace platform {

// `write` fills the stream and says whether it succeeded; false when any step
// failed, the target then untouched and the temporary file gone.
bool writeFileAtomically(const std::string& path, const std::function<bool(FILE*)>& write);
bool writeFileAtomically(const std::string& path, const std::string& content);

} // namespace platform
} // namespace engine
