#pragma once
// The byte bound of one cache of pre-rendered animation frames, shared by the
// DragonBones and the Spine caches. Their frames hold finished vertices, so a
// long animation of a big mesh would otherwise take gigabytes before the
// caches' time limit ends it. Each cache counts its frames' bytes as it adds
// them and stops caching once they reach the bound; a cached display then
// holds the last frame cached.
#include <cstddef>
#include <string>

namespace engine {
namespace middleware {

class IOBuffer;

class FrameCacheBudget {
public:
    // 128 MiB: the whole 120 s of a mesh of about 600 vertices, or a few
    // seconds of one of 10,000.
    static constexpr std::size_t kByteLimit = std::size_t{128} << 20;

    // What a frame's two buffers hold, as counted against the bound.
    static std::size_t bufferBytes(const IOBuffer& indices, const IOBuffer& vertices);

    std::size_t getLimit() const { return _limit; }
    // Tests use a small bound.
    void setLimit(std::size_t limit) { _limit = limit; }
    // Whether a cache holding cachedBytes must stop adding frames; the first
    // time, one log line names its runtime, what it caches and the animation
    // it was caching.
    bool stopsCaching(std::size_t cachedBytes, const char* kind, const std::string& owner,
                      const std::string& animation);

private:
    std::size_t _limit = kByteLimit;
    bool _reported = false;
};

} // namespace middleware
} // namespace engine
