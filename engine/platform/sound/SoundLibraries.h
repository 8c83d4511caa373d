#pragma once

#include <string>

namespace engine {
namespace platform {

// OpenAL Soft and libsndfile are each opened at the first call into it (by the
// entry points SoundLibraries.cpp defines), not at start-up. Whether one could
// be opened, opening it now if that was not tried yet; `error` gets the
// loader's message when not.
bool openAlAvailable(std::string* error = nullptr);
bool sndfileAvailable(std::string* error = nullptr);

} // namespace platform
} // namespace engine
