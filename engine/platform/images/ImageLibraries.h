#pragma once

#include <string>

namespace engine {
namespace platform {

// libjpeg, libtiff and libwebp are each opened at the first call into it (by
// the entry points ImageLibraries.cpp defines), not at start-up. Whether one
// could be opened, opening it now if that was not tried yet; `error` gets the
// loader's message when not.
bool jpegAvailable(std::string* error = nullptr);
bool tiffAvailable(std::string* error = nullptr);
bool webpAvailable(std::string* error = nullptr);

} // namespace platform
} // namespace engine
