#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace dragonBones {

class AnimationData;
class ArmatureData;
class DragonBonesData;
class TextureAtlasData;
class TimelineData;
class VerticesData;

// Reads skeleton data into DragonBonesData and atlas JSON into atlas
// records. A parse reads no byte past the length it is given. Malformed data
// gives null (or false): nothing is kept, everything borrowed goes back to
// its pool, and one log line (also getLastError) names the check that failed.
class DataParser {
public:
    // More frame-index entries than this (4 bytes each) are refused: a small
    // file could otherwise ask for gigabytes with long animations.
    static constexpr std::size_t MAX_FRAME_INDICES = 1u << 24;

    virtual ~DataParser() = default;

    virtual DragonBonesData* parseDragonBonesData(const char* rawData, std::size_t length, float scale = 1.0f) = 0;
    // The same for bytes in a block of their own: binary data keep the block
    // (their arrays point into it) and free it with themselves; otherwise the
    // block is freed when the parse ends.
    virtual DragonBonesData* parseDragonBonesData(std::unique_ptr<char[]> buffer, std::size_t length,
                                                  float scale = 1.0f);
    // Fills the record from atlas JSON, or with rawData null from the next
    // atlas embedded in the skeleton data parsed last (false when none is left).
    virtual bool parseTextureAtlasData(const char* rawData, std::size_t length, TextureAtlasData& textureAtlasData,
                                       float scale = 1.0f) = 0;

    const std::string& getLastError() const { return _lastError; }

protected:
    // Records the first failure of a parse, logs it and returns false.
    bool _fail(const char* format, ...)
#if defined(__GNUC__)
        __attribute__((format(printf, 2, 3)))
#endif
        ;
    void _resetError() {
        _lastError.clear();
        _failed = false;
        _timelines.clear();
    }
    // Each timeline a parse makes, with where it belongs, in making order.
    void _madeTimeline(TimelineData* timeline, const AnimationData* animation, const ArmatureData* armature) {
        _timelines.push_back({timeline, animation, armature});
    }

    // Checks every mesh and weight record of a parsed file against its
    // arrays (and every timeline record too, with checkTimelines: the JSON
    // parser checks those as it writes them), refuses non-finite floats, and
    // builds the frame indices.
    bool _checkAndIndex(DragonBonesData& data, bool checkTimelines);

private:
    bool _checkVertices(const DragonBonesData& data, const VerticesData& vertices, const std::string& where);
    bool _checkTimeline(const DragonBonesData& data, const ArmatureData& armature, const AnimationData& animation,
                        const TimelineData& timeline);
    bool _buildFrameIndices(DragonBonesData& data);

    struct MadeTimeline {
        TimelineData* timeline;
        const AnimationData* animation;
        const ArmatureData* armature;
    };
    std::vector<MadeTimeline> _timelines;
    std::string _lastError;
    bool _failed = false;
};

} // namespace dragonBones
