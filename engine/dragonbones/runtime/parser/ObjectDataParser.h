#pragma once

#include "engine/dragonbones/runtime/core/Constants.h"
#include "engine/dragonbones/runtime/geom/Matrix.h"
#include "engine/dragonbones/runtime/parser/DataParser.h"

#include <rapidjson/document.h>

#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

namespace dragonBones {

class ActionData;
class AnimationData;
class ArmatureData;
class BoneData;
class ColorTransform;
class DisplayData;
class MeshDisplayData;
class PolygonBoundingBoxData;
class SkinData;
class SlotData;
class Transform;
class UserData;

// The JSON skeleton parser ("_ske.json", data versions 4.0 to 5.6) and the
// atlas JSON parser. Key frames are written into the flat arrays exactly as a
// binary file holds them. Main thread only: one parse at a time.
class ObjectDataParser : public DataParser {
public:
    using JsonValue = rapidjson::Value;

    static ObjectDataParser* getInstance();

    using DataParser::parseDragonBonesData;
    DragonBonesData* parseDragonBonesData(const char* rawData, std::size_t length, float scale = 1.0f) override;
    bool parseTextureAtlasData(const char* rawData, std::size_t length, TextureAtlasData& textureAtlasData,
                               float scale = 1.0f) override;

protected:
    // Reading helpers: a missing key, or a value of another kind, gives the
    // default; a number that cannot be stored fails the parse.
    bool _getNumber(const JsonValue& object, const char* key, float defaultValue, float& result);
    bool _getInt(const JsonValue& object, const char* key, int defaultValue, int minimum, int maximum, int& result);
    static bool _getBoolean(const JsonValue& object, const char* key, bool defaultValue);
    static std::string _getString(const JsonValue& object, const char* key, const std::string& defaultValue);
    static const JsonValue* _getArray(const JsonValue& object, const char* key);
    static const JsonValue* _getObject(const JsonValue& object, const char* key);

    // Parses the JSON text of a skeleton (or of a binary header).
    DragonBonesData* _parseText(const char* text, std::size_t length, float scale);
    // The document after the version check: armatures and embedded atlases.
    DragonBonesData* _parseDocument(const JsonValue& root, float scale);
    // Binary data set their arrays up before the armatures; JSON packs the
    // arrays it wrote after them.
    virtual bool _beforeArmatures(const JsonValue& root);
    virtual bool _afterArmatures();
    // Whether timeline records need checking after the parse: the JSON
    // parser checks each as it writes it.
    virtual bool _timelinesNeedChecking() const { return false; }

    bool _parseArmature(const JsonValue& json);
    bool _parseBones(const JsonValue& json);
    bool _parseConstraints(const JsonValue& json);
    bool _parseSlot(const JsonValue& json, int zOrder);
    bool _parseSkin(const JsonValue& json);
    bool _parseDisplay(const JsonValue& json, const std::string& slotName, DisplayData*& result);
    // Vertex data of a mesh display: the arrays of a JSON file, or the offset
    // of a binary header.
    virtual bool _parseMesh(const JsonValue& json, MeshDisplayData& display);
    bool _parsePolygon(const JsonValue& json, PolygonBoundingBoxData& polygon);
    bool _resolveSharedMeshes();
    bool _parseAnimation(const JsonValue& json);
    // Timelines of an animation: key frames of a JSON file, or the offsets of
    // a binary header.
    virtual bool _parseTimelines(const JsonValue& json, AnimationData& animation);
    bool _parseTransform(const JsonValue& json, Transform& transform, float scale);
    bool _parseColorTransform(const JsonValue& json, ColorTransform& color);
    // Action entries of a list (null for none); on failure `result` is given back too.
    bool _parseActions(const JsonValue* list, ActionType defaultType, const BoneData* bone, const SlotData* slot,
                       std::vector<ActionData*>& result);
    bool _parseUserData(const JsonValue& json, ActionData& action);
    bool _parseTextureAtlas(const JsonValue& json, TextureAtlasData& textureAtlasData, float scale);

    // The members of one key frame, found in one pass over it: key frames
    // are most of a file, and each is read for several keys.
    struct FrameMembers {
        enum Key {
            Duration,
            Curve,
            TweenEasing,
            X,
            Y,
            Rotate,
            Skew,
            Clockwise,
            Transform,
            TweenRotate,
            DisplayIndex,
            Value,
            Color,
            Offset,
            Vertices,
            Weight,
            BendPositive,
            ZOrder,
            KeyCount
        };
        const JsonValue* values[KeyCount];
        void scan(const JsonValue& frame);
        const JsonValue* operator[](Key key) const { return values[key]; }
    };

    // The members of a bone's or slot's entry in an animation, in one pass.
    struct OwnerMembers {
        enum Key {
            Name,
            Scale,
            Offset,
            TranslateFrame,
            RotateFrame,
            ScaleFrame,
            Frame,
            DisplayFrame,
            ColorFrame,
            KeyCount
        };
        const JsonValue* values[KeyCount];
        void scan(const JsonValue& owner);
        const JsonValue* operator[](Key key) const { return values[key]; }
        // The key's value when it is an array, else null.
        const JsonValue* array(Key key) const {
            return values[key] != nullptr && values[key]->IsArray() ? values[key] : nullptr;
        }
    };

    // Readers of one value (null or of another kind: the default).
    bool _number(const JsonValue* value, const char* key, float defaultValue, float& result);
    bool _integer(const JsonValue* value, const char* key, int defaultValue, int minimum, int maximum, int& result);
    static bool _boolean(const JsonValue* value, bool defaultValue);

    // The JSON key-frame writers.
    using FrameWriter = bool (ObjectDataParser::*)(const FrameMembers& frame, int position, int span);
    // A timeline's scale and offset, from its owner's entry.
    bool _timelineTiming(const JsonValue* scale, const JsonValue* offset);
    bool _parseTimeline(const JsonValue* timelineJson, const JsonValue* frames, TimelineType type, int valueCount,
                        int valueOffset, FrameWriter writeFrame, TimelineData*& result);
    bool _writeTweenFrame(const FrameMembers& frame, int position, int span);
    bool _writeTranslateFrame(const FrameMembers& frame, int position, int span);
    bool _writeRotateFrame(const FrameMembers& frame, int position, int span);
    bool _writeScaleFrame(const FrameMembers& frame, int position, int span);
    bool _writeBoneAllFrame(const FrameMembers& frame, int position, int span);
    bool _writeDisplayFrame(const FrameMembers& frame, int position, int span);
    bool _writeColorFrame(const FrameMembers& frame, int position, int span);
    bool _writeDeformFrame(const FrameMembers& frame, int position, int span);
    bool _writeIKFrame(const FrameMembers& frame, int position, int span);
    bool _writeZOrderFrame(const FrameMembers& frame, int position, int span);
    bool _writeRotation(float rawRotation);
    bool _collectActionFrames(const JsonValue* frames, const BoneData* bone, const SlotData* slot);
    bool _writeActionTimeline(AnimationData& animation);

    // Array writers: each refuses a value its 16-bit entry cannot hold.
    bool _pushInt16(std::vector<int16_t>& array, double value, const char* what);
    bool _pushOffset16(std::vector<int16_t>& array, std::size_t value, const char* what);
    bool _pushUint16(std::vector<uint16_t>& array, double value, const char* what);

    float _scale = 1.0f;
    DragonBonesData* _data = nullptr;
    ArmatureData* _armature = nullptr;
    AnimationData* _animation = nullptr;
    SlotData* _slot = nullptr;
    // Bones in file order (binary weights refer to it).
    std::vector<BoneData*> _rawBones;
    std::unordered_map<const BoneData*, int> _sortedBoneIndex;

    std::vector<int16_t> _intArray;
    std::vector<float> _floatArray;
    std::vector<int16_t> _frameIntArray;
    std::vector<float> _frameFloatArray;
    std::vector<int16_t> _frameArray;
    std::vector<uint16_t> _timelineArray;

private:
    struct SharedMesh {
        MeshDisplayData* display;
        std::string slotName;
        std::string skinName;
        std::string meshName;
    };
    // What deform key frames of a weighted mesh need: the slot pose and, per
    // vertex, the inverse bind matrices of its bones in record order.
    struct MeshWeights {
        Matrix slotPose;
        std::vector<std::vector<Matrix>> inverseBinds;
    };

    bool _beginDocument(const char* rawData, std::size_t length, rapidjson::Document& document);
    void _reset();
    bool _parseWeights(const JsonValue& json, const JsonValue& vertices, MeshDisplayData& display);
    bool _writeValues(const FrameMembers& frame, float defaultValue);

    std::vector<SharedMesh> _sharedMeshes;
    // Slot action lists, for the child-armature displays of that slot without their own.
    std::map<std::string, const JsonValue*> _slotActions;
    std::unordered_map<const MeshDisplayData*, MeshWeights> _meshWeights;
    // Per key-frame position, indices into the armature's actions.
    std::map<int, std::vector<int>> _actionFrames;
    int _defaultColorOffset = -1;
    // Rotation unwrapping across the key frames of one timeline.
    bool _firstRotation = true;
    float _previousRotation = 0.0f;
    int _previousClockwise = 0;
    // The deform timeline being written.
    const MeshDisplayData* _deformMesh = nullptr;
    // Scratch of the curve sampling.
    std::vector<double> _curveValues;
    std::vector<double> _curvePieces;
    std::vector<double> _curveStarts;
    // Scale and offset (times 100) of the timeline being written.
    double _timelineScale = 100.0;
    double _timelineOffset = 0.0;
    // Key-frame positions and members of the timeline being written.
    std::vector<int> _positions;
    std::vector<FrameMembers> _frames;
    // Atlases embedded in the last skeleton document.
    rapidjson::Document _embeddedAtlases;
    rapidjson::SizeType _nextEmbeddedAtlas = 0;
};

} // namespace dragonBones
