#pragma once

#include "engine/dragonbones/runtime/parser/ObjectDataParser.h"

#include <memory>

namespace dragonBones {

// The binary skeleton parser: "DBDT", a 32-bit version field, the header
// length H (little-endian), H bytes of header JSON (the JSON format with
// offsets in place of mesh arrays and key frames) and the body of six arrays
// that the header's "offset" (six pairs of byte offset and byte length)
// places. The arrays are read in place from a block the data keeps.
class BinaryDataParser : public ObjectDataParser {
public:
    static BinaryDataParser* getInstance();

    // Whether `length` bytes start with the binary marker.
    static bool isBinary(const char* rawData, std::size_t length);

    // Copies what it keeps.
    DragonBonesData* parseDragonBonesData(const char* rawData, std::size_t length, float scale = 1.0f) override;
    // Keeps the block.
    DragonBonesData* parseDragonBonesData(std::unique_ptr<char[]> buffer, std::size_t length,
                                          float scale = 1.0f) override;

protected:
    bool _beforeArmatures(const JsonValue& root) override;
    bool _afterArmatures() override { return true; }
    bool _timelinesNeedChecking() const override { return true; }
    bool _parseMesh(const JsonValue& json, MeshDisplayData& display) override;
    bool _parseTimelines(const JsonValue& json, AnimationData& animation) override;

private:
    DragonBonesData* _parse(const char* rawData, std::size_t length, float scale, std::unique_ptr<char[]> buffer);
    bool _parseTimelineMap(const JsonValue& json, const char* key, AnimationData& animation);

    // The block the body lies in while a parse runs.
    std::unique_ptr<char[]> _buffer;
    const char* _body = nullptr;
    std::size_t _bodyLength = 0;
};

} // namespace dragonBones
