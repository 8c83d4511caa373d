/*
 * Follows the offsets and counts stored in parsed data and checks that they stay inside the arrays
 * and lists they refer to. run() visits the mesh displays in the skins of an armature, then the
 * timelines of its animations, before it moves to the next armature. mesh(), timeline() and
 * keyFrame() fetch values through small accessors that test the index, and expect() tests what the
 * values mean. The first failure is kept in _error, which becomes the result.
 */
#include "engine/dragonbones/runtime/tests/support/DataWalker.h"

#include "engine/dragonbones/runtime/model/AnimationData.h"
#include "engine/dragonbones/runtime/model/ArmatureData.h"
#include "engine/dragonbones/runtime/model/DisplayData.h"
#include "engine/dragonbones/runtime/model/DragonBonesData.h"
#include "engine/dragonbones/runtime/model/SkinData.h"

#include <cstdint>
#include <vector>

namespace dbtest {

using namespace dragonBones;

namespace {

// Good for one run, because _error is not cleared. It holds a reference, so the data must outlive
// it.
class Walker {
public:
    explicit Walker(const DragonBonesData& data) : _data(data) {}

    std::string run() {
        for (const auto& armature : _data.armatures) {
            for (const auto& skin : armature.second->skins) {
                for (const auto& slot : skin.second->displays) {
                    for (const DisplayData* display : slot.second) {
                        // Null entries are legal in a display list, and of the displays only
                        // meshes are followed into the flat arrays.
                        if (display != nullptr && display->type == DisplayType::Mesh) {
                            mesh(static_cast<const MeshDisplayData*>(display)->vertices);
                        }
                    }
                }
            }
            for (const auto& animation : armature.second->animations) {
                const AnimationData& a = *animation.second;
                if (a.actionTimeline != nullptr) timeline(*armature.second, a, *a.actionTimeline);
                if (a.zOrderTimeline != nullptr) timeline(*armature.second, a, *a.zOrderTimeline);
                // The list holds pointers so that the three maps are walked without being copied.
                for (const auto* map : {&a.boneTimelines, &a.slotTimelines, &a.constraintTimelines}) {
                    for (const auto& entry : *map) {
                        for (const TimelineData* t : entry.second) timeline(*armature.second, a, *t);
                    }
                }
            }
        }
        return _error;
    }

private:
    // Each read tests its index; the first stray is kept and reads give 0 after it.
    int integer(std::size_t i) { return i < _data.intArrayLength ? _data.intArray[i] : stray("intArray", i); }
    float number(std::size_t i) {
        return i < _data.floatArrayLength ? _data.floatArray[i] : float(stray("floatArray", i));
    }
    int frameInt(std::size_t i) {
        return i < _data.frameIntArrayLength ? _data.frameIntArray[i] : stray("frameIntArray", i);
    }
    float frameFloat(std::size_t i) {
        return i < _data.frameFloatArrayLength ? _data.frameFloatArray[i] : float(stray("frameFloatArray", i));
    }
    int frame(std::size_t i) { return i < _data.frameArrayLength ? _data.frameArray[i] : stray("frameArray", i); }
    int header(std::size_t i) {
        return i < _data.timelineArrayLength ? _data.timelineArray[i] : stray("timelineArray", i);
    }
    unsigned frameIndex(std::size_t i) {
        return i < _data.frameIndices.size() ? _data.frameIndices[i] : unsigned(stray("frameIndices", i));
    }
    // Keeps the first stray because later ones may just follow from it. The 0 matters too: a count
    // that could not be read becomes 0, and the loop it bounds does not run.
    int stray(const char* array, std::size_t i) {
        if (_error.empty()) _error = std::string(array) + " read at " + std::to_string(i);
        return 0;
    }
    // Records the failure but does not stop the caller, so loops that must not go on test _error
    // themselves.
    void expect(bool condition, const std::string& what) {
        if (!condition && _error.empty()) _error = what;
    }
    // Undoes the sign of an offset stored in 16 bits: 40000 reads back as -25536, and adding 65536
    // gives 40000 again. Values from 0 to 32767 pass unchanged.
    static std::size_t offset16(int value) { return value < 0 ? std::size_t(value + 65536) : std::size_t(value); }

    // As the engine slot builds a mesh and deforms it.
    void mesh(const VerticesData& vertices) {
        // The record holds the vertex count at m, the triangle count at m + 1 and the float offset
        // at m + 2; the triangle indices start at m + 4.
        const std::size_t m = vertices.offset;
        const int vertexCount = integer(m);
        const int triangleCount = integer(m + 1);
        const std::size_t floats = offset16(integer(m + 2));
        expect(vertexCount >= 0 && triangleCount >= 0, "negative mesh counts");
        // Four floats belong to a vertex, so 10 vertices read 40 of them. A negative count,
        // already reported above, gives no passes.
        for (int i = 0; i < vertexCount * 4; ++i) _sum += number(floats + std::size_t(i));
        for (int i = 0; i < triangleCount * 3; ++i) {
            const int index = integer(m + 4 + std::size_t(i));
            expect(index >= 0 && index < vertexCount, "triangle index past the vertices");
        }
        if (vertices.weight == nullptr) return;
        // The float offset is at w + 1 and the bone list starts at w + 2. The vertex entries come
        // after that list: with w = 100 and 3 bones, the first one is at 105.
        const std::size_t w = vertices.weight->offset;
        const std::size_t bones = vertices.weight->bones.size();
        std::size_t triples = offset16(integer(w + 1));
        std::size_t at = w + 2 + bones;
        // Vertex entries differ in length, so both cursors carry on from one vertex to the next. A
        // vertex with 2 bones moves "at" by 3 and "triples" by 6. After an error the cursors mean
        // nothing, hence the stop.
        for (int vertex = 0; vertex < vertexCount && _error.empty(); ++vertex) {
            const int count = integer(at++);
            for (int i = 0; i < count && _error.empty(); ++i) {
                const int bone = integer(at++);
                // The number indexes the bone list of this weight, not the bones of the armature.
                expect(bone >= 0 && std::size_t(bone) < bones, "weight names a bone past its list");
                _sum += number(triples) + number(triples + 1) + number(triples + 2);
                triples += 3;
            }
        }
    }

    // As a timeline reads its key frames while it plays.
    void timeline(const ArmatureData& armature, const AnimationData& animation, const TimelineData& timeline) {
        // In the header, h + 2 is the key frame count, h + 3 the value count and h + 4 the value
        // offset; from h + 5 on there is one frame offset per key frame.
        const std::size_t h = timeline.offset;
        const int keyFrameCount = header(h + 2);
        const int valueCount = header(h + 3);
        const std::size_t valueOffset = std::size_t(header(h + 4));
        for (int k = 0; k < keyFrameCount && _error.empty(); ++k) {
            // Frame offsets are relative to the animation: with frameOffset 200 and a stored 12,
            // the key frame starts at 212.
            const std::size_t f = animation.frameOffset + std::size_t(header(h + 5 + std::size_t(k)));
            const int position = frame(f);
            // A position equal to frameCount is allowed, so 4 frames accept 0 to 4. The sign is
            // tested first because the cast would turn a negative position into a huge one.
            expect(position >= 0 && unsigned(position) <= animation.frameCount, "key frame past the animation");
            keyFrame(armature, animation, timeline.type, f);
            switch (timeline.type) {
                case TimelineType::BoneAll:
                case TimelineType::BoneTranslate:
                case TimelineType::BoneRotate:
                case TimelineType::BoneScale:
                    // Key frame k owns valueCount floats in a row: with 2 values, key frame 3
                    // reads numbers 6 and 7.
                    for (int i = 0; i < valueCount; ++i) {
                        _sum += frameFloat(animation.frameFloatOffset + valueOffset + std::size_t(k * valueCount + i));
                    }
                    break;
                case TimelineType::SlotColor: {
                    // A colour takes two steps: the key frame's int is an offset into intArray,
                    // where eight ints make up the colour.
                    const std::size_t color = offset16(frameInt(animation.frameIntOffset + valueOffset + k));
                    for (int i = 0; i < 8; ++i) _sum += integer(color + std::size_t(i));
                    break;
                }
                case TimelineType::IKConstraint:
                    _sum += frameInt(animation.frameIntOffset + valueOffset + std::size_t(k) * 2);
                    _sum += frameInt(animation.frameIntOffset + valueOffset + std::size_t(k) * 2 + 1);
                    break;
                case TimelineType::SlotDeform: {
                    // For this type valueCount is not a count but the offset of a small int
                    // record, whose fields are read at d + 1 to d + 4.
                    const std::size_t d = animation.frameIntOffset + std::size_t(valueCount);
                    const int count = frameInt(d + 1);
                    const int animated = frameInt(d + 2);
                    const int first = frameInt(d + 3);
                    const std::size_t constants = animation.frameFloatOffset + offset16(frameInt(d + 4));
                    for (int i = 0; i < count; ++i) {
                        // The values from first up to first + animated are stored per key frame.
                        // With first 2 and animated 4, i = 2 to 5 qualify, and key frame 1 finds
                        // its i = 2 at valueOffset + 4.
                        if (i >= first && i < first + animated) {
                            _sum += frameFloat(animation.frameFloatOffset + valueOffset +
                                               std::size_t(k * animated + i - first));
                        } else {
                            _sum += frameFloat(constants + std::size_t(i));
                        }
                    }
                    break;
                }
                default: break;
            }
        }
        // A lone key frame needs no lookup table, so its frameIndicesOffset is not looked at.
        if (keyFrameCount >= 2) {
            expect(timeline.frameIndicesOffset >= 0, "timeline without frame indices");
            // The table has an entry for each frame including the last: 4 frames make 5 entries. A
            // negative offset has set _error by now, which keeps this loop from running.
            for (unsigned i = 0; i <= animation.frameCount && _error.empty(); ++i) {
                const unsigned index = frameIndex(std::size_t(timeline.frameIndicesOffset) + i);
                expect(index < unsigned(keyFrameCount), "frame index past the key frames");
            }
        }
    }

    // The int at f + 1 depends on the type: it is a list length for actions and z-order, and
    // selects the easing data in the default case.
    void keyFrame(const ArmatureData& armature, const AnimationData&, TimelineType type, std::size_t f) {
        const int entry = frame(f + 1);
        switch (type) {
            case TimelineType::Action:
                for (int i = 0; i < entry; ++i) {
                    const int action = frame(f + 2 + std::size_t(i));
                    expect(action >= 0 && std::size_t(action) < armature.actions.size(), "action index past the list");
                }
                break;
            case TimelineType::ZOrder:
                for (int i = 0; i < entry; ++i) {
                    const int slot = frame(f + 2 + std::size_t(i));
                    expect(slot >= 0 && std::size_t(slot) < armature.sortedSlots.size(), "slot index past the list");
                }
                break;
            // Needs its own case: the default branch would take a value of 2 or more here as a
            // sign of further data.
            case TimelineType::SlotDisplay: break;
            default:
                // For 2, a sample count at f + 2 is followed by the samples, so 5 samples lie at f
                // + 3 to f + 7. From 3 up, a single extra value follows, and below 2 nothing does.
                if (entry == 2) {
                    const int samples = frame(f + 2);
                    for (int i = 0; i < samples; ++i) _sum += frame(f + 3 + std::size_t(i));
                } else if (entry >= 3) {
                    _sum += frame(f + 2);
                }
        }
    }

    const DragonBonesData& _data;
    std::string _error;
    // Takes in the values that are read; the result of the walk does not depend on it.
    double _sum = 0.0;
};

} // namespace

std::string walkData(const DragonBonesData& data) { return Walker(data).run(); }

} // namespace dbtest
