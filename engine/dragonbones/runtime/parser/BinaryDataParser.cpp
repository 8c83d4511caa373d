/*
 * Turns a binary skeleton file into DragonBonesData by checking the preamble, parsing the JSON
 * header and pointing the data at the arrays in the body. _parse sets _body, _bodyLength and
 * _buffer, then starts the inherited text parse, during which the overrides here resolve the
 * header's offsets. _beforeArmatures has to come first, since _parseMesh reads intArray through
 * the data it fills. This state lives in members, so one instance cannot run two parses at once.
 */
#include "engine/dragonbones/runtime/parser/BinaryDataParser.h"

#include "engine/dragonbones/runtime/model/AnimationData.h"
#include "engine/dragonbones/runtime/model/ArmatureData.h"
#include "engine/dragonbones/runtime/model/ConstraintData.h"
#include "engine/dragonbones/runtime/model/DisplayData.h"
#include "engine/dragonbones/runtime/model/DragonBonesData.h"

#include <cstdint>
#include <cstring>

#if !defined(__BYTE_ORDER__) || __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__
#error "binary DragonBones data are little-endian and read in place"
#endif

namespace dragonBones {

namespace {

// Bytes ahead of the header JSON: the marker at 0, the version at 4 and the header length at 8.
constexpr std::size_t kPreamble = 12;

} // namespace

// Built on the first call and never deleted, so it stays usable during static destruction.
BinaryDataParser* BinaryDataParser::getInstance() {
    static BinaryDataParser* const instance = new BinaryDataParser();
    return instance;
}

bool BinaryDataParser::isBinary(const char* rawData, std::size_t length) {
    return rawData != nullptr && length >= 4 && std::memcmp(rawData, "DBDT", 4) == 0;
}

DragonBonesData* BinaryDataParser::parseDragonBonesData(const char* rawData, std::size_t length, float scale) {
    return _parse(rawData, length, scale, nullptr);
}

DragonBonesData* BinaryDataParser::parseDragonBonesData(std::unique_ptr<char[]> buffer, std::size_t length,
                                                        float scale) {
    // Taken before the move, because get() on a moved-from buffer gives null.
    const char* rawData = buffer.get();
    return _parse(rawData, length, scale, std::move(buffer));
}

DragonBonesData* BinaryDataParser::_parse(const char* rawData, std::size_t length, float scale,
                                          std::unique_ptr<char[]> buffer) {
    _resetError();
    if (!isBinary(rawData, length)) {
        _fail("the data do not start with \"DBDT\"");
        return nullptr;
    }
    // This has to precede the header length test, where length - kPreamble would otherwise wrap to
    // a huge value.
    if (length < kPreamble) {
        _fail("the data end inside the binary preamble");
        return nullptr;
    }
    uint32_t headerLength = 0;
    std::memcpy(&headerLength, rawData + 8, 4);
    // Subtracting on the right avoids a sum that could overflow with a header length near the
    // 32-bit limit.
    if (headerLength > length - kPreamble) {
        _fail("the header length %u runs past the data's %zu bytes", headerLength, length);
        return nullptr;
    }
    // The preamble is 12 bytes, so the body starts on a multiple of 4 only if the header length is
    // one too: 16 puts it at byte 28, 10 would put it at 22 and split the floats across
    // boundaries.
    if (headerLength % 4 != 0) {
        _fail("the header length %u leaves the body unaligned", headerLength);
        return nullptr;
    }
    const std::size_t bodyStart = kPreamble + headerLength;
    _bodyLength = length - bodyStart;
    // The arrays are read in place: keep the caller's block when it is ours
    // and aligned, else copy the body into one of our own.
    if (buffer != nullptr && reinterpret_cast<std::uintptr_t>(rawData + bodyStart) % 4 == 0) {
        // Moving the pointer leaves the bytes in place, so rawData still reaches the header parsed
        // below.
        _buffer = std::move(buffer);
        _body = rawData + bodyStart;
    } else {
        buffer.reset();
        _buffer.reset(new char[_bodyLength == 0 ? 1 : _bodyLength]);
        if (_bodyLength != 0) std::memcpy(_buffer.get(), rawData + bodyStart, _bodyLength);
        _body = _buffer.get();
    }

    // Exported headers are padded with spaces; zero bytes are tolerated too.
    std::size_t jsonLength = headerLength;
    while (jsonLength > 0 && rawData[kPreamble + jsonLength - 1] == '\0') --jsonLength;
    // The length passed excludes trailing zero bytes: an 8-byte header holding {"a":1} and one
    // zero goes in as 7 bytes.
    DragonBonesData* data = _parseText(rawData + kPreamble, jsonLength, scale);
    // After a successful _beforeArmatures the data own the block and this does nothing; if the
    // parse failed earlier, it frees the block.
    _buffer.reset();
    _body = nullptr;
    _bodyLength = 0;
    return data;
}

bool BinaryDataParser::_beforeArmatures(const JsonValue& root) {
    const JsonValue* offsets = _getArray(root, "offset");
    if (offsets == nullptr || offsets->Size() < 12) return _fail("the header has no \"offset\" of 12 numbers");
    std::size_t pairs[12];
    for (rapidjson::SizeType i = 0; i < 12; ++i) {
        const JsonValue& value = (*offsets)[i];
        // The negated range test also rejects NaN and comes before the cast, which is undefined
        // for values out of range. The round trip then refuses fractions: 2.5 becomes 2 and no
        // longer matches.
        if (!value.IsNumber() || !(value.GetDouble() >= 0.0 && value.GetDouble() <= double(_bodyLength)) ||
            value.GetDouble() != double(std::size_t(value.GetDouble()))) {
            return _fail("\"offset\" entry %u is not a byte position in the body", i);
        }
        pairs[i] = std::size_t(value.GetDouble());
    }
    static const char* const names[6] = {"intArray",        "floatArray", "frameIntArray",
                                         "frameFloatArray", "frameArray", "timelineArray"};
    // Bytes per element, in the order of the names above.
    static const std::size_t elementSizes[6] = {2, 4, 2, 4, 2, 2};
    for (int i = 0; i < 6; ++i) {
        const std::size_t offset = pairs[i * 2], byteLength = pairs[i * 2 + 1];
        // Each number fitted the body alone, but the pair may not: in a body of 100 bytes, offset
        // 96 with length 8 ends at 104.
        if (offset + byteLength > _bodyLength) return _fail("the %s lies past the body", names[i]);
        if (offset % elementSizes[i] != 0 || byteLength % elementSizes[i] != 0) {
            return _fail("the %s is not aligned to its elements", names[i]);
        }
    }
    DragonBonesData& data = *_data;
    data.binary = _body;
    data.intArray = reinterpret_cast<const int16_t*>(_body + pairs[0]);
    data.floatArray = reinterpret_cast<const float*>(_body + pairs[2]);
    data.frameIntArray = reinterpret_cast<const int16_t*>(_body + pairs[4]);
    data.frameFloatArray = reinterpret_cast<const float*>(_body + pairs[6]);
    data.frameArray = reinterpret_cast<const int16_t*>(_body + pairs[8]);
    data.timelineArray = reinterpret_cast<const uint16_t*>(_body + pairs[10]);
    // The header gives byte lengths, the data hold element counts: 24 bytes are 12 int16 entries
    // or 6 floats.
    data.intArrayLength = pairs[1] / 2;
    data.floatArrayLength = pairs[3] / 4;
    data.frameIntArrayLength = pairs[5] / 2;
    data.frameFloatArrayLength = pairs[7] / 4;
    data.frameArrayLength = pairs[9] / 2;
    data.timelineArrayLength = pairs[11] / 2;
    // Handed over only after every check has passed. The array pointers stay valid, as the move
    // does not relocate the block.
    data.adoptBuffer(std::move(_buffer));
    return true;
}

// Points the display at its mesh record and, if the mesh is weighted, builds a WeightData from the
// weight record. The display receives the weight only at the end, so a failure on the way leaves
// its weight untouched.
bool BinaryDataParser::_parseMesh(const JsonValue& json, MeshDisplayData& display) {
    const char* name = display.name.c_str();
    const DragonBonesData& data = *_data;
    int offset = 0;
    if (!_getInt(json, "offset", -1, -1, INT32_MAX, offset)) return false;
    const std::size_t mesh = std::size_t(offset);
    // The sign is tested first because a negative offset has wrapped to a huge size_t in `mesh`.
    if (offset < 0 || mesh + BinaryOffset::MeshVertexIndices > data.intArrayLength) {
        return _fail("mesh %s has no record in the int array", name);
    }
    display.vertices.offset = unsigned(mesh);
    const int weightOffset = data.intArray[mesh + BinaryOffset::MeshWeightOffset];
    // Negative means the mesh has no weights. Do not add 65536 here as is done for float, colour
    // and mesh offsets.
    if (weightOffset < 0) return true;

    // Bones of a binary weight record are positions in the file's bone list.
    const int vertexCount = data.intArray[mesh + BinaryOffset::MeshVertexCount];
    const std::size_t record = std::size_t(weightOffset);
    if (record + BinaryOffset::WeightBoneIndices > data.intArrayLength) {
        return _fail("weight record of mesh %s lies past the int array", name);
    }
    const int boneCount = data.intArray[record + BinaryOffset::WeightBoneCount];
    if (boneCount < 0 || record + BinaryOffset::WeightBoneIndices + std::size_t(boneCount) > data.intArrayLength) {
        return _fail("bones of the weight of mesh %s lie past the int array", name);
    }
    Borrowed<WeightData> weight;
    weight->offset = unsigned(record);
    for (int i = 0; i < boneCount; ++i) {
        const int bone = data.intArray[record + BinaryOffset::WeightBoneIndices + std::size_t(i)];
        if (bone < 0 || std::size_t(bone) >= _rawBones.size()) return _fail("mesh %s weights bone %d", name, bone);
        weight->addBone(_rawBones[std::size_t(bone)]);
    }
    // After the bone list, each vertex has a count followed by that many entries. Starting at 100
    // with counts 2 and 1, the walk reads 100, then 103, and ends at 105 with a total of 3.
    std::size_t at = record + BinaryOffset::WeightBoneIndices + std::size_t(boneCount);
    for (int vertex = 0; vertex < vertexCount; ++vertex) {
        if (at >= data.intArrayLength) return _fail("weights of mesh %s lie past the int array", name);
        const int count = data.intArray[at];
        if (count < 0) return _fail("a vertex of mesh %s has %d weights", name, count);
        at += 1 + std::size_t(count);
        weight->count += unsigned(count);
    }
    display.vertices.weight = weight.release();
    return true;
}

bool BinaryDataParser::_parseTimelines(const JsonValue& json, AnimationData& animation) {
    const JsonValue* offsets = _getArray(json, "offset");
    if (offsets == nullptr || offsets->Size() < 3) {
        return _fail("animation %s has no \"offset\" of 3 numbers", animation.name.c_str());
    }
    int values[3];
    for (rapidjson::SizeType i = 0; i < 3; ++i) {
        const JsonValue& value = (*offsets)[i];
        // The upper bound keeps the conversion to int defined; a fraction is dropped, not refused.
        if (!value.IsNumber() || !(value.GetDouble() >= 0.0 && value.GetDouble() <= double(INT32_MAX))) {
            return _fail("animation %s has a bad array offset", animation.name.c_str());
        }
        values[i] = int(value.GetDouble());
    }
    animation.frameIntOffset = unsigned(values[0]);
    animation.frameFloatOffset = unsigned(values[1]);
    animation.frameOffset = unsigned(values[2]);

    for (const char* key : {"action", "zOrder"}) {
        int header = -1;
        if (!_getInt(json, key, -1, -1, INT32_MAX, header)) return false;
        // Without a header offset the animation simply gets no timeline of this kind.
        if (header < 0) continue;
        Borrowed<TimelineData> timeline;
        timeline->offset = unsigned(header);
        _madeTimeline(timeline.get(), &animation, _armature);
        if (key[0] == 'a') {
            timeline->type = TimelineType::Action;
            animation.setActionTimeline(timeline.release());
        } else {
            timeline->type = TimelineType::ZOrder;
            animation.setZOrderTimeline(timeline.release());
        }
    }
    // Stops at the first map that fails, so the error reported is that one's.
    return _parseTimelineMap(json, "bone", animation) && _parseTimelineMap(json, "slot", animation) &&
           _parseTimelineMap(json, "constraint", animation);
}

// {name: [type, timeline offset, type, timeline offset, ...]}; names the
// armature lacks are skipped.
bool BinaryDataParser::_parseTimelineMap(const JsonValue& json, const char* key, AnimationData& animation) {
    const JsonValue* map = _getObject(json, key);
    if (map == nullptr) return true;
    // The first letter of the key picks both the lookup below and the timeline types allowed, so
    // at most one of the three pointers is set.
    const char kind = key[0];
    for (const auto& entry : map->GetObject()) {
        const std::string name(entry.name.GetString(), entry.name.GetStringLength());
        const BoneData* bone = kind == 'b' ? _armature->getBone(name) : nullptr;
        const SlotData* slot = kind == 's' ? _armature->getSlot(name) : nullptr;
        const ConstraintData* constraint = kind == 'c' ? _armature->getConstraint(name) : nullptr;
        // Skipped before the format is tested: a malformed list under an unknown name does not
        // fail the parse.
        if (bone == nullptr && slot == nullptr && constraint == nullptr) continue;
        if (!entry.value.IsArray() || entry.value.Size() % 2 != 0) {
            return _fail("timelines of %s in animation %s are not pairs", name.c_str(), animation.name.c_str());
        }
        // Leaving here keeps the indexing below from creating an empty list for the name.
        if (entry.value.Size() == 0) continue;
        auto& list = bone != nullptr   ? animation.boneTimelines[name]
                     : slot != nullptr ? animation.slotTimelines[name]
                                       : animation.constraintTimelines[name];
        // Two array entries make one timeline, so 6 entries reserve room for 3 more.
        list.reserve(list.size() + entry.value.Size() / 2);
        for (rapidjson::SizeType i = 0; i < entry.value.Size(); i += 2) {
            const JsonValue& typeJson = entry.value[i];
            const JsonValue& offsetJson = entry.value[i + 1];
            // A type that is not an integer becomes -1, which fits none of the ranges below.
            const int type = typeJson.IsInt() ? typeJson.GetInt() : -1;
            const bool fits = kind == 'b'   ? type >= 10 && type <= 13
                              : kind == 's' ? type >= 20 && type <= 22
                                            : type == 30;
            // Timelines added from earlier pairs stay in the animation when a later pair fails.
            if (!fits) return _fail("timeline type %d does not belong to %s %s", type, key, name.c_str());
            if (!offsetJson.IsUint()) return _fail("timeline of %s has a bad offset", name.c_str());
            Borrowed<TimelineData> timeline;
            timeline->type = TimelineType(type);
            timeline->offset = offsetJson.GetUint();
            _madeTimeline(timeline.get(), &animation, _armature);
            list.push_back(timeline.release());
        }
    }
    return true;
}

} // namespace dragonBones
