/*
 * Supplies the fixed numbers the runtime shares: positions of entries inside flat integer records,
 * and the enums that select displays, actions, blends, tweens, timelines and texture formats. An
 * offset is added to the start of its record in the array its group names: for a timeline header
 * starting at 40 in timelineArray, the key-frame count sits at 42. The groups overlap in value, so
 * an offset means something only together with its own kind of record.
 */
#pragma once

namespace dragonBones {

// The runtime's version.
constexpr const char* DRAGONBONES_VERSION = "5.6.300";

// Entries of the flat records (see the data layout in DragonBonesData.h).
struct BinaryOffset {
    // Weight record, intArray.
    static constexpr int WeightBoneCount = 0;
    static constexpr int WeightFloatOffset = 1;
    static constexpr int WeightBoneIndices = 2;
    // Mesh record, intArray.
    static constexpr int MeshVertexCount = 0;
    static constexpr int MeshTriangleCount = 1;
    static constexpr int MeshFloatOffset = 2;
    static constexpr int MeshWeightOffset = 3;
    static constexpr int MeshVertexIndices = 4;
    // Timeline header, timelineArray.
    static constexpr int TimelineScale = 0;
    static constexpr int TimelineOffset = 1;
    static constexpr int TimelineKeyFrameCount = 2;
    static constexpr int TimelineFrameValueCount = 3;
    static constexpr int TimelineFrameValueOffset = 4;
    static constexpr int TimelineFrameOffset = 5;
    // Key-frame record, frameArray.
    static constexpr int FramePosition = 0;
    static constexpr int FrameTweenType = 1;
    static constexpr int FrameTweenEasingOrCurveSampleCount = 2;
    static constexpr int FrameCurveSamples = 3;
    // Deform header, frameIntArray.
    static constexpr int DeformMeshOffset = 0;
    static constexpr int DeformCount = 1;
    static constexpr int DeformValueCount = 2;
    static constexpr int DeformValueOffset = 3;
    static constexpr int DeformFloatOffset = 4;
};

enum class ArmatureType { Armature = 0, MovieClip = 1, Stage = 2 };

enum class OffsetMode { None = 0, Additive = 1, Override = 2 };

// The factory makes a display object for Image, Armature and Mesh only; BoundingBox and Path
// entries get a null display and keep their kind.
enum class DisplayType { Image = 0, Armature = 1, Mesh = 2, BoundingBox = 3, Path = 4 };

enum class BoundingBoxType { Rectangle = 0, Ellipse = 1, Polygon = 2 };

// The values are not consecutive. The factory queues Play actions on the armature and skips the
// others in those lists.
enum class ActionType { Play = 0, Frame = 10, Sound = 11 };

enum class BlendMode {
    Normal = 0,
    Add = 1,
    Alpha = 2,
    Darken = 3,
    Difference = 4,
    Erase = 5,
    HardLight = 6,
    Invert = 7,
    Layer = 8,
    Lighten = 9,
    Multiply = 10,
    Overlay = 11,
    Screen = 12,
    Subtract = 13,
};

enum class TweenType { None = 0, Line = 1, Curve = 2, QuadIn = 3, QuadOut = 4, QuadInOut = 5 };

// Numbers are grouped by target with gaps between the groups (10 to 13 for bones, 20 to 22 for
// slots), so a value cannot serve as a dense array index.
enum class TimelineType {
    Action = 0,
    ZOrder = 1,
    BoneAll = 10,
    BoneTranslate = 11,
    BoneRotate = 12,
    BoneScale = 13,
    SlotDisplay = 20,
    SlotColor = 21,
    SlotDeform = 22,
    IKConstraint = 30,
    AnimationTime = 40,
    AnimationWeight = 41,
};

// Whether key frames of that timeline kind carry a tween.
inline bool isTweenedTimeline(TimelineType type) {
    // Kinds not listed, such as ZOrder or SlotDisplay, fall through to false; a new tweened kind
    // has to be added here.
    switch (type) {
        case TimelineType::BoneAll:
        case TimelineType::BoneTranslate:
        case TimelineType::BoneRotate:
        case TimelineType::BoneScale:
        case TimelineType::SlotColor:
        case TimelineType::SlotDeform:
        case TimelineType::IKConstraint: return true;
        default: return false;
    }
}

enum class AnimationFadeOutMode { None = 0, SameLayer = 1, SameGroup = 2, SameLayerAndGroup = 3, All = 4, Single = 5 };

enum class ConstraintType { IK = 0 };

enum class TextureFormat {
    DEFAULT = 0,
    RGBA8888 = 1,
    BGRA8888 = 2,
    RGBA4444 = 3,
    RGB888 = 4,
    RGB565 = 5,
    RGBA5551 = 6
};

} // namespace dragonBones
