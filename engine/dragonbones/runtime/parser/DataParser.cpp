/*
 * Holds the stage that skeleton parsers share: it checks the finished arrays of a parsed file and
 * builds the table that maps frames to key frames. A parser registers each timeline it makes and
 * then calls _checkAndIndex, which tests the float values, the mesh records, the animation starts
 * and, on request, the timeline records, in that order. The frame table comes last because its
 * fill loop relies on key-frame positions being ordered and in range. The checks report through
 * _fail, which keeps the first message and returns false, so a failure travels up the calls as a
 * plain false.
 */
#include "engine/dragonbones/runtime/parser/DataParser.h"

#include "engine/dragonbones/runtime/core/Constants.h"
#include "engine/dragonbones/runtime/model/AnimationData.h"
#include "engine/dragonbones/runtime/model/ArmatureData.h"
#include "engine/dragonbones/runtime/model/DisplayData.h"
#include "engine/dragonbones/runtime/model/DragonBonesData.h"
#include "engine/dragonbones/runtime/model/SkinData.h"
#include "engine/foundation/Log.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <vector>

namespace dragonBones {

namespace {

// A 16-bit offset: negative entries stand for 32768..65535.
std::size_t unsigned16(int16_t value) { return value < 0 ? std::size_t(value + 65536) : std::size_t(value); }

// A count of zero gives true without touching the pointer, so an empty array may be null here.
bool allFinite(const float* values, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        if (!std::isfinite(values[i])) return false;
    }
    return true;
}

// Values per key frame of the kinds that keep values.
int valuesPerFrame(TimelineType type) {
    // These counts must agree with what the key-frame writers append: six floats for BoneAll (x,
    // y, rotation, skew, two scales), two for the single bone kinds, bend flag and weight for IK,
    // and one colour record offset for SlotColor. Kinds without a case give 0; of those,
    // SlotDeform takes its count from its deform header instead.
    switch (type) {
        case TimelineType::BoneAll: return 6;
        case TimelineType::BoneTranslate:
        case TimelineType::BoneRotate:
        case TimelineType::BoneScale:
        case TimelineType::IKConstraint: return 2;
        case TimelineType::SlotColor: return 1;
        default: return 0;
    }
}

// A mesh is identified by where its record starts in the int array. The walk goes through the
// displays of each skin and stops at the first match, passing over empty places (null) and
// displays of other types; null tells the caller that the offset names no mesh of this armature.
const VerticesData* findMesh(const ArmatureData& armature, std::size_t offset) {
    for (const auto& skin : armature.skins) {
        for (const auto& slot : skin.second->displays) {
            for (const DisplayData* display : slot.second) {
                if (display != nullptr && display->type == DisplayType::Mesh) {
                    const auto& vertices = static_cast<const MeshDisplayData*>(display)->vertices;
                    if (vertices.offset == offset) return &vertices;
                }
            }
        }
    }
    return nullptr;
}

} // namespace

// The block belongs to this parameter and is freed on return, after the call below has finished
// reading. An implementation whose result points into the bytes therefore has to override this
// overload.
DragonBonesData* DataParser::parseDragonBonesData(std::unique_ptr<char[]> buffer, std::size_t length, float scale) {
    return parseDragonBonesData(buffer.get(), length, scale);
}

// Later failures of the same parse return false without touching the message, so the log names the
// cause and not a follow-up. The flag stays set until _resetError, which has to run before the
// next parse or that parse's own message would be lost.
bool DataParser::_fail(const char* format, ...) {
    if (_failed) return false;
    char message[512];
    va_list args;
    va_start(args, format);
    // Messages longer than 511 characters are cut, since vsnprintf writes at most the buffer size
    // including the closing zero.
    std::vsnprintf(message, sizeof(message), format, args);
    va_end(args);
    _failed = true;
    _lastError = message;
    engine::log("DragonBones data rejected: %s", message);
    return false;
}

// Follows a mesh record in the order in which its parts depend on each other: header, counts,
// triangle indices, float range, then the weight record if there is one. Each length is compared
// with its array before an entry behind it is read.
bool DataParser::_checkVertices(const DragonBonesData& data, const VerticesData& vertices, const std::string& where) {
    const std::size_t mesh = vertices.offset;
    // The comparison is with the end of the header, so a record that finishes exactly at the
    // array's end passes.
    if (mesh + BinaryOffset::MeshVertexIndices > data.intArrayLength) {
        return _fail("mesh record of %s lies past the int array", where.c_str());
    }
    const int vertexCount = data.intArray[mesh + BinaryOffset::MeshVertexCount];
    const int triangleCount = data.intArray[mesh + BinaryOffset::MeshTriangleCount];
    // Negative counts have to go before the conversions to size_t below, where -1 would turn into
    // a huge number and wrap the sums.
    if (vertexCount < 0 || triangleCount < 0) return _fail("negative vertex or triangle count in %s", where.c_str());
    const std::size_t indices = mesh + BinaryOffset::MeshVertexIndices;
    if (indices + std::size_t(triangleCount) * 3 > data.intArrayLength) {
        return _fail("triangle indices of %s lie past the int array", where.c_str());
    }
    for (std::size_t i = 0; i < std::size_t(triangleCount) * 3; ++i) {
        const int index = data.intArray[indices + i];
        if (index < 0 || index >= vertexCount) {
            return _fail("triangle index %d of %s is not one of its %d vertices", index, where.c_str(), vertexCount);
        }
    }
    const std::size_t floats = unsigned16(data.intArray[mesh + BinaryOffset::MeshFloatOffset]);
    // Four floats per vertex: x and y, then u and v. Ten vertices at offset 100 need the entries
    // 100 to 139, so the array must hold at least 140.
    if (floats + std::size_t(vertexCount) * 4 > data.floatArrayLength) {
        return _fail("vertices and UVs of %s lie past the float array", where.c_str());
    }
    const WeightData* weight = vertices.weight;
    if (weight == nullptr) return true;

    // The bone count comes from the bone list and not from the record's own count entry, because
    // the JSON parser writes a 0 there.
    const std::size_t boneCount = weight->bones.size();
    const std::size_t record = weight->offset;
    std::size_t at = record + BinaryOffset::WeightBoneIndices + boneCount;
    if (at > data.intArrayLength) return _fail("weight record of %s lies past the int array", where.c_str());
    std::size_t pairs = 0;
    // Each vertex is a count followed by that many places in the bone list. The entries 2, 0, 1
    // give a vertex with two bones and move the cursor by three; the next vertex starts there, so
    // one wrong count would shift the reading of those after it.
    for (int vertex = 0; vertex < vertexCount; ++vertex) {
        if (at >= data.intArrayLength) return _fail("weights of %s lie past the int array", where.c_str());
        const int count = data.intArray[at++];
        if (count < 0 || at + std::size_t(count) > data.intArrayLength) {
            return _fail("weight count of a vertex of %s is negative or lies past the int array", where.c_str());
        }
        for (int i = 0; i < count; ++i) {
            const int bone = data.intArray[at++];
            if (bone < 0 || std::size_t(bone) >= boneCount) {
                return _fail("weight of %s names bone %d of %zu", where.c_str(), bone, boneCount);
            }
        }
        pairs += std::size_t(count);
    }
    // The pair total also sizes the deform values of a weighted mesh, so a record that disagrees
    // with its stored count is refused even when its entries fit.
    if (pairs != weight->count) return _fail("weight pair count of %s does not match its record", where.c_str());
    const std::size_t weightFloats = unsigned16(data.intArray[record + BinaryOffset::WeightFloatOffset]);
    // Three floats per pair: the weight and the vertex position in that bone's space.
    if (weightFloats + pairs * 3 > data.floatArrayLength) {
        return _fail("weight values of %s lie past the float array", where.c_str());
    }
    return true;
}

// Works in two steps. The loop checks what the kinds have in common, the key-frame records in the
// frame array; the switch then checks the value arrays, whose layout depends on the kind.
// Animation offsets must already lie within their arrays, which _checkAndIndex tests beforehand.
bool DataParser::_checkTimeline(const DragonBonesData& data, const ArmatureData& armature,
                                const AnimationData& animation, const TimelineData& timeline) {
    const char* where = animation.name.c_str();
    const std::size_t header = timeline.offset;
    const uint16_t* timelines = data.timelineArray;
    if (header + BinaryOffset::TimelineFrameOffset > data.timelineArrayLength) {
        return _fail("timeline header of animation %s lies past the timeline array", where);
    }
    const std::size_t keyFrameCount = timelines[header + BinaryOffset::TimelineKeyFrameCount];
    if (keyFrameCount > 32767) return _fail("more than 32767 key frames in animation %s", where);
    if (header + BinaryOffset::TimelineFrameOffset + keyFrameCount > data.timelineArrayLength) {
        return _fail("key-frame offsets of animation %s lie past the timeline array", where);
    }
    const TimelineType type = timeline.type;
    const std::size_t valueCount = timelines[header + BinaryOffset::TimelineFrameValueCount];
    const std::size_t valueOffset = timelines[header + BinaryOffset::TimelineFrameValueOffset];
    const std::size_t slotCount = armature.sortedSlots.size();

    int previousPosition = 0;
    for (std::size_t k = 0; k < keyFrameCount; ++k) {
        const std::size_t frame =
            std::size_t(animation.frameOffset) + timelines[header + BinaryOffset::TimelineFrameOffset + k];
        // Two entries are the shortest record: the position and a second entry that holds a tween
        // type, a display index or a count, depending on the kind.
        if (frame + 2 > data.frameArrayLength)
            return _fail("key frame of animation %s lies past the frame array", where);
        const int position = data.frameArray[frame + BinaryOffset::FramePosition];
        // Positions start at 0, may repeat but not fall, and may reach the frame count itself.
        // Since previousPosition starts at 0, a negative position fails the first test before the
        // conversion to size_t. _buildFrameIndices depends on this to write exactly frameCount + 1
        // entries per timeline.
        if (position < previousPosition || std::size_t(position) > animation.frameCount || (k == 0 && position != 0)) {
            return _fail("key-frame position %d out of order in animation %s", position, where);
        }
        previousPosition = position;
        const int entry = data.frameArray[frame + 1];
        std::size_t recordEnd = frame + 2;
        if (isTweenedTimeline(type)) {
            if (entry < 0 || entry > int(TweenType::QuadInOut))
                return _fail("unknown tween type %d in %s", entry, where);
            // Quad tweens keep their strength in a third entry. For a curve the third entry is the
            // sample count, and the samples behind it set the record's end, so that end is worked
            // out separately.
            if (entry >= int(TweenType::QuadIn)) recordEnd = frame + 3;
            if (entry == int(TweenType::Curve)) {
                if (frame + 3 > data.frameArrayLength) return _fail("curve of %s lies past the frame array", where);
                const int samples = data.frameArray[frame + BinaryOffset::FrameTweenEasingOrCurveSampleCount];
                if (samples < 0) return _fail("negative curve sample count in %s", where);
                recordEnd = frame + BinaryOffset::FrameCurveSamples + std::size_t(samples);
            }
        } else if (type == TimelineType::ZOrder || type == TimelineType::Action) {
            if (entry < 0) return _fail("negative count in a key frame of %s", where);
            // For these two kinds the second entry counts the slot or action indices that follow
            // it.
            recordEnd = frame + 2 + std::size_t(entry);
        }
        if (recordEnd > data.frameArrayLength)
            return _fail("key frame of animation %s lies past the frame array", where);

        // A count of 0 stands for the setup order and has no list. Otherwise the right length, the
        // range test and the seen flags together prove a permutation: with three slots 2, 0, 1
        // passes, while 2, 0, 2 is refused for its second 2.
        if (type == TimelineType::ZOrder && entry != 0) {
            if (std::size_t(entry) != slotCount) return _fail("draw order of %s does not list every slot", where);
            std::vector<bool> seen(slotCount, false);
            for (std::size_t i = 0; i < slotCount; ++i) {
                const int slot = data.frameArray[frame + 2 + i];
                if (slot < 0 || std::size_t(slot) >= slotCount || seen[slot]) {
                    return _fail("draw order of %s names slot %d twice or out of range", where, slot);
                }
                seen[slot] = true;
            }
        } else if (type == TimelineType::Action) {
            for (int i = 0; i < entry; ++i) {
                const int action = data.frameArray[frame + 2 + i];
                if (action < 0 || std::size_t(action) >= armature.actions.size()) {
                    return _fail("key frame of %s names action %d of %zu", where, action, armature.actions.size());
                }
            }
        }
    }

    switch (type) {
        case TimelineType::Action:
        case TimelineType::ZOrder:
        case TimelineType::SlotDisplay: return true;
        case TimelineType::BoneAll:
        case TimelineType::BoneTranslate:
        case TimelineType::BoneRotate:
        case TimelineType::BoneScale:
            if (valueCount != std::size_t(valuesPerFrame(type))) return _fail("wrong value count in %s", where);
            // Values lie key frame after key frame, so ten BoneAll key frames need 60 floats from
            // the timeline's offset on.
            if (animation.frameFloatOffset + valueOffset + keyFrameCount * valueCount > data.frameFloatArrayLength) {
                return _fail("bone key-frame values of %s lie past the frame float array", where);
            }
            return true;
        case TimelineType::SlotColor:
        case TimelineType::IKConstraint: {
            if (valueCount != std::size_t(valuesPerFrame(type))) return _fail("wrong value count in %s", where);
            const std::size_t values = animation.frameIntOffset + valueOffset;
            if (values + keyFrameCount * valueCount > data.frameIntArrayLength) {
                return _fail("key-frame values of %s lie past the frame int array", where);
            }
            if (type == TimelineType::SlotColor) {
                for (std::size_t k = 0; k < keyFrameCount; ++k) {
                    // The entry is itself an offset: it points at eight consecutive colour values
                    // in the int array, four multipliers and four offsets.
                    if (unsigned16(data.frameIntArray[values + k]) + 8 > data.intArrayLength) {
                        return _fail("colour record of %s lies past the int array", where);
                    }
                }
            }
            return true;
        }
        case TimelineType::SlotDeform: {
            // The header's value-count entry holds the deform header's offset.
            const std::size_t deform = animation.frameIntOffset + valueCount;
            if (deform + 5 > data.frameIntArrayLength) return _fail("deform header of %s lies past its array", where);
            const int16_t* entries = data.frameIntArray + deform;
            const VerticesData* mesh = findMesh(armature, unsigned16(entries[BinaryOffset::DeformMeshOffset]));
            if (mesh == nullptr) return _fail("deform timeline of %s names no mesh of its armature", where);
            const int deformCount = entries[BinaryOffset::DeformCount];
            const int deformValueCount = entries[BinaryOffset::DeformValueCount];
            const int deformValueOffset = entries[BinaryOffset::DeformValueOffset];
            // The animated values form a window inside the mesh's deform values. With a deform
            // count of 8, a window of 4 values at offset 2 covers the values 2 to 5 and passes,
            // while the same window at offset 5 would end at 9 and is refused.
            if (deformCount < 0 || std::size_t(deformCount) != mesh->getDeformCount() || deformValueCount < 0 ||
                deformValueOffset < 0 || deformValueOffset + deformValueCount > deformCount) {
                return _fail("deform header of %s does not fit its mesh", where);
            }
            if (animation.frameFloatOffset + valueOffset + keyFrameCount * std::size_t(deformValueCount) >
                data.frameFloatArrayLength) {
                return _fail("deform values of %s lie past the frame float array", where);
            }
            const std::size_t constants =
                animation.frameFloatOffset + unsigned16(entries[BinaryOffset::DeformFloatOffset]);
            // Constant values matter when the window is smaller than the whole. The JSON parser
            // writes a full window, so its timelines do not need this range.
            if (deformValueCount < deformCount && constants + std::size_t(deformCount) > data.frameFloatArrayLength) {
                return _fail("constant deform values of %s lie past the frame float array", where);
            }
            return true;
        }
        default: return _fail("unsupported timeline type %d in %s", int(type), where);
    }
}

// Builds a table that answers which key frame covers a given frame without a search. Each timeline
// with two or more key frames gets frameCount + 1 consecutive entries; the others keep the offset
// -1, as a single key frame needs no table.
bool DataParser::_buildFrameIndices(DragonBonesData& data) {
    // In the order the timelines were written in: usually the making order already.
    std::vector<MadeTimeline>& entries = _timelines;
    for (MadeTimeline& entry : entries) entry.timeline->frameIndicesOffset = -1;
    const auto byOffset = [](const MadeTimeline& l, const MadeTimeline& r) {
        return l.timeline->offset < r.timeline->offset;
    };
    if (!std::is_sorted(entries.begin(), entries.end(), byOffset)) {
        std::stable_sort(entries.begin(), entries.end(), byOffset);
    }
    // The total is counted first so that the size limit is tested before memory is asked for, and
    // so that the single resize leaves the write pointer valid throughout the fill.
    std::size_t total = 0;
    for (const MadeTimeline& entry : entries) {
        if (data.timelineArray[entry.timeline->offset + BinaryOffset::TimelineKeyFrameCount] >= 2) {
            total += std::size_t(entry.animation->frameCount) + 1;
        }
    }
    if (total > MAX_FRAME_INDICES) return _fail("frame indices would need %zu entries", total);

    data.frameIndices.resize(total);
    unsigned* out = data.frameIndices.data();
    for (const MadeTimeline& entry : entries) {
        const std::size_t header = entry.timeline->offset;
        const std::size_t keyFrameCount = data.timelineArray[header + BinaryOffset::TimelineKeyFrameCount];
        if (keyFrameCount < 2) continue;
        const uint16_t* frames = data.timelineArray + header + BinaryOffset::TimelineFrameOffset;
        const int16_t* records = data.frameArray + entry.animation->frameOffset;
        entry.timeline->frameIndicesOffset = int(out - data.frameIndices.data());
        // Key frame k covers the frames from its position to the next one's.
        std::size_t frame = 0;
        const std::size_t frameCount = entry.animation->frameCount;
        for (std::size_t k = 0; k < keyFrameCount; ++k) {
            // With positions 0, 5, 10 and 12 frames, the entries 0 to 4 get key frame 0, 5 to 9
            // get 1, and 10 to 12 get 2: 13 entries. When two key frames share a position the
            // earlier one covers nothing, so the later one wins.
            const std::size_t end = k + 1 < keyFrameCount
                                        ? std::size_t(records[frames[k + 1] + BinaryOffset::FramePosition])
                                        : frameCount + 1;
            for (; frame < end; ++frame) *out++ = unsigned(k);
        }
    }
    return true;
}

bool DataParser::_checkAndIndex(DragonBonesData& data, bool checkTimelines) {
    if (!allFinite(data.floatArray, data.floatArrayLength) ||
        !allFinite(data.frameFloatArray, data.frameFloatArrayLength)) {
        return _fail("a float array holds a value that is not finite");
    }
    for (const auto& named : data.armatures) {
        const ArmatureData& armature = *named.second;
        for (const auto& skin : armature.skins) {
            for (const auto& slot : skin.second->displays) {
                for (const DisplayData* display : slot.second) {
                    // Null displays are empty places in a slot's list and have nothing to check.
                    if (display == nullptr || display->type != DisplayType::Mesh) continue;
                    const auto& vertices = static_cast<const MeshDisplayData*>(display)->vertices;
                    if (!_checkVertices(data, vertices, display->name)) return false;
                }
            }
        }
        for (const auto& animationEntry : armature.animations) {
            const AnimationData& animation = *animationEntry.second;
            // A start equal to the length is allowed: an animation without values in that array
            // begins at its end.
            if (animation.frameOffset > data.frameArrayLength || animation.frameIntOffset > data.frameIntArrayLength ||
                animation.frameFloatOffset > data.frameFloatArrayLength) {
                return _fail("animation %s starts past its arrays", animation.name.c_str());
            }
        }
    }
    if (checkTimelines) {
        for (const MadeTimeline& entry : _timelines) {
            if (!_checkTimeline(data, *entry.armature, *entry.animation, *entry.timeline)) return false;
        }
    }
    // This needs the positions to be in order, which the loop above has proved; with
    // checkTimelines false the caller must have written them that way.
    return _buildFrameIndices(data);
}

} // namespace dragonBones
