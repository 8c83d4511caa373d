/*
 * Measures cached frames in bytes and tells a cache when to stop, logging only the first time.
 */
#include "engine/middleware/FrameCacheBudget.h"

#include "engine/foundation/Log.h"
#include "engine/middleware/IOBuffer.h"

namespace engine {
namespace middleware {

std::size_t FrameCacheBudget::bufferBytes(const IOBuffer& indices, const IOBuffer& vertices) {
    // Counts capacity rather than bytes written, so allocated but unfilled room weighs too.
    return indices.getCapacity() + vertices.getCapacity();
}

bool FrameCacheBudget::stopsCaching(std::size_t cachedBytes, const char* kind, const std::string& owner,
                                    const std::string& animation) {
    // Reaching the bound already stops: with a limit of 100, 99 bytes pass and 100 do not.
    if (cachedBytes < _limit) return false;
    if (!_reported) {
        _reported = true;
        engine::log("%s: the frame cache of \"%s\" reached %zu bytes (bound %zu) at animation \"%s\": caching "
                    "stops and the last cached frame is held",
                    kind, owner.c_str(), cachedBytes, _limit, animation.c_str());
    }
    return true;
}

} // namespace middleware
} // namespace engine
