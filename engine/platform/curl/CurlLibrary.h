#pragma once

#include <string>

namespace engine {
namespace platform {

// libcurl is opened at the first call into it (by the entry points
// CurlLibrary.cpp defines), not at start-up. Whether it could be opened,
// opening it now if that was not tried yet; `error` gets the loader's message
// when not.
bool curlAvailable(std::string* error = nullptr);

} // namespace platform
} // namespace engine
