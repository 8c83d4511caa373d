#pragma once
// Writes frames as PNG files (the host's --screenshot).

#include <cstdint>
#include <string>

namespace engine {
namespace platform {

// `rgba` holds height rows of width RGBA8 pixels, bottom row first as GL reads
// them; the file is an 8-bit RGB PNG, top row first. False when the file cannot
// be written.
bool writePngFromGLPixels(const std::string& path, const uint8_t* rgba, int width, int height);

} // namespace platform
} // namespace engine
