#pragma once

#include <string>

namespace engine {
namespace platform {

// FFmpeg's libraries are opened at the first call into them (by the entry
// points FfmpegLibraries.cpp defines), not at start-up. Whether they could be
// opened, opening them now if that was not tried yet; `error` gets the loader's
// message when not.
bool ffmpegAvailable(std::string* error = nullptr);

} // namespace platform
} // namespace engine
