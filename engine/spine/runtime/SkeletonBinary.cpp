/*
 * Parses a Spine skeleton binary into a SkeletonData. SkeletonBinary sets up a BinaryLoad over the
 * bytes, and its run method reads header, bones, slots, constraints, skins, events and animations
 * in file order, because later sections refer to earlier ones by index. Small read helpers advance
 * one shared cursor, check the bytes left and return false on failure; the first error text is
 * kept and passed up through the chain of returns. Nothing in the format allows skipping a
 * section, so a field read too much or too little shifts everything after it. A failed load
 * returns null and discards the partial data.
 */
#include "engine/spine/runtime/SkeletonBinary.h"

#include "engine/spine/runtime/AttachmentLoader.h"
#include "engine/spine/runtime/Attachments.h"
#include "engine/spine/runtime/BoneData.h"
#include "engine/spine/runtime/ConstraintData.h"
#include "engine/spine/runtime/Event.h"
#include "engine/spine/runtime/ReaderSupport.h"
#include "engine/spine/runtime/SkeletonData.h"
#include "engine/spine/runtime/Skin.h"
#include "engine/spine/runtime/SlotData.h"
#include "engine/spine/runtime/Timelines.h"

#include <cstring>
#include <memory>

namespace spine {

namespace {

// The values are the type bytes stored in the file, so their order is part of the format.
enum AttachmentKind { Region = 0, BoundingBox, Mesh, LinkedMeshKind, Path, Point, Clipping };

// Holds the timelines of an animation while it is being read. A failing read in readAnimation can
// simply return, and the destructor deletes what was made so far; on success the list is emptied
// after the Animation has received the timelines.
struct TimelineList {
    Vector<Timeline*> items;
    ~TimelineList() {
        for (size_t i = 0; i < items.size(); ++i) delete items[i];
    }
};

// One load of one buffer. The bytes, the loader and the error string are borrowed and must outlive
// the object, while the skeleton data under construction belongs to it until run releases it.
class BinaryLoad {
public:
    BinaryLoad(const unsigned char* data, size_t length, AttachmentLoader& loader, float scale, String& error)
        : _p(data), _end(data + length), _loader(loader), _scale(scale), _error(error) {}

    SkeletonData* run();

private:
    // Keeps the first message, since that is the one nearest the cause; later calls on the way out
    // change nothing. It returns false so that a caller can fail and return in one statement. A
    // name is added after a colon, as in "Unknown blend mode of slot: arm".
    bool fail(const char* what, const String& name = String()) {
        if (_error.isEmpty()) {
            _error = what;
            if (name.hasBuffer()) {
                _error.append(": ");
                _error.append(name);
            }
        }
        return false;
    }
    bool truncated() { return fail("Skeleton binary ends early"); }
    // The helpers move _p only after checking the bytes left, so _p does not pass _end and the
    // difference is not negative.
    size_t left() const { return static_cast<size_t>(_end - _p); }

    bool readByte(unsigned char& out) {
        out = 0;
        if (_p >= _end) return truncated();
        out = *_p++;
        return true;
    }
    bool readSByte(signed char& out) {
        unsigned char b;
        if (!readByte(b)) return false;
        // Byte 0xFF becomes -1, which the bend direction fields rely on for their sign.
        out = static_cast<signed char>(b);
        return true;
    }
    bool readBool(bool& out) {
        unsigned char b;
        if (!readByte(b)) return false;
        out = b != 0;
        return true;
    }
    bool readShort(unsigned short& out) {
        out = 0;
        if (left() < 2) return truncated();
        // Multi-byte numbers are stored high byte first: bytes 01 02 give 258.
        out = static_cast<unsigned short>((_p[0] << 8) | _p[1]);
        _p += 2;
        return true;
    }
    bool readInt(unsigned int& out) {
        out = 0;
        if (left() < 4) return truncated();
        // The bytes are widened to unsigned before the shift, because a byte of 0x80 or more
        // shifted by 24 would not fit a signed int.
        out = (static_cast<unsigned int>(_p[0]) << 24) | (static_cast<unsigned int>(_p[1]) << 16) |
              (static_cast<unsigned int>(_p[2]) << 8) | static_cast<unsigned int>(_p[3]);
        _p += 4;
        return true;
    }
    // Non-finite floats fail: they would reach durations, searches and casts.
    bool readFloat(float& out, float scale = 1) {
        unsigned int bits;
        if (!readInt(bits)) return false;
        float f;
        // The bits are copied rather than cast through a pointer, which would break the aliasing
        // rules. Bytes 3F 80 00 00 give 1.0.
        std::memcpy(&f, &bits, sizeof(f));
        out = f * scale;
        // The check comes after scaling, so it also catches a finite number that overflows when
        // multiplied by the scale.
        if (!reader::isFinite(out)) return fail("Number out of range in the skeleton binary");
        return true;
    }
    // 1 to 5 bytes, 7 bits each, low group first.
    bool readVarint(bool optimizePositive, int& out) {
        // Each byte gives its low 7 bits, and the high bit says that another byte follows. Bytes
        // AC 02 give 44 + 2 * 128 = 300.
        unsigned int result = 0;
        for (int i = 0; i < 5; ++i) {
            unsigned char b;
            if (!readByte(b)) return false;
            // Four bytes have supplied 28 bits, so the fifth has room for 4 more. Its next three
            // bits are ignored, and a continuation bit here is an error.
            if (i == 4) {
                if ((b & 0x80) != 0) return fail("Varint longer than five bytes");
                result |= static_cast<unsigned int>(b & 0x0F) << 28;
                break;
            }
            result |= static_cast<unsigned int>(b & 0x7F) << (7 * i);
            if ((b & 0x80) == 0) break;
        }
        // Signed values are stored zigzag, with the sign in the lowest bit, so small negative
        // numbers stay short: 1 gives -1, 2 gives 1 and 3 gives -2.
        if (!optimizePositive) result = (result >> 1) ^ (0u - (result & 1));
        // Five-byte values can have the top bit set and come out negative even with
        // optimizePositive, which is why callers test for values below zero.
        std::memcpy(&out, &result, sizeof(out));
        return true;
    }
    // A count of items of at least minBytes each, checked against the bytes left.
    bool readCount(size_t& out, size_t minBytes, const char* what) {
        int n;
        if (!readVarint(true, n)) return false;
        // Dividing the bytes left avoids the overflow that multiplying the count could cause. With
        // 100 bytes left and 35 per item, at most 2 items pass. Since the count is bounded by the
        // input, callers can reserve memory for it without a short file asking for a huge block.
        if (n < 0 || static_cast<size_t>(n) > left() / (minBytes == 0 ? 1 : minBytes))
            return fail("Count past the end of the skeleton binary", String(what));
        out = static_cast<size_t>(n);
        return true;
    }
    // An index below limit.
    bool readIndex(size_t limit, size_t& out, const char* what) {
        int n;
        if (!readVarint(true, n)) return false;
        // With a limit of 0 no index passes, so a reference into an empty table is an error.
        if (n < 0 || static_cast<size_t>(n) >= limit) return fail("Index out of range", String(what));
        out = static_cast<size_t>(n);
        return true;
    }
    bool readString(String& out) {
        int n;
        if (!readVarint(true, n)) return false;
        if (n == 0) {
            out = String();
            return true;
        }
        // The stored number is the length plus one, which separates no string (0) from an empty
        // one (1). A value of 6 means that 5 bytes follow. A negative n is turned away on the next
        // line, before the length is used.
        size_t length = static_cast<size_t>(static_cast<unsigned int>(n)) - 1;
        if (n < 0 || length > left()) return fail("String past the end of the skeleton binary");
        out = String(reinterpret_cast<const char*>(_p), length);
        _p += length;
        return true;
    }
    bool readStringRef(String& out) {
        int index;
        if (!readVarint(true, index)) return false;
        if (index == 0) {
            out = String();
            return true;
        }
        // References count from one, with 0 for no string, so the table size itself is still a
        // valid reference: 3 means _strings[2].
        if (index < 0 || static_cast<size_t>(index) > _strings.size()) return fail("String reference out of range");
        out = _strings[static_cast<size_t>(index) - 1];
        return true;
    }
    bool readColor(Color& color) {
        unsigned int v;
        if (!readInt(v)) return false;
        // Red is in the highest byte and alpha in the lowest. The value FF8000FF gives red 1,
        // green about 0.5, blue 0 and alpha 1.
        color.set(((v >> 24) & 0xff) / 255.0f, ((v >> 16) & 0xff) / 255.0f, ((v >> 8) & 0xff) / 255.0f,
                  (v & 0xff) / 255.0f);
        return true;
    }
    // Appends to the list in file order. The skeleton's bones must have been read before, as the
    // indices are resolved to pointers here.
    bool readBoneIndices(Vector<BoneData*>& out, const char* what) {
        size_t count;
        if (!readCount(count, 1, what)) return false;
        for (size_t i = 0; i < count; ++i) {
            size_t index;
            if (!readIndex(_data->getBones().size(), index, what)) return false;
            out.add(_data->getBones()[index]);
        }
        return true;
    }
    bool readCurve(CurveTimeline& timeline, size_t frameIndex) {
        unsigned char type;
        if (!readByte(type)) return false;
        switch (type) {
            // Linear needs no call and no further bytes; the frame is left as the timeline was
            // constructed.
            case CurveTimeline::LINEAR: return true;
            case CurveTimeline::STEPPED: timeline.setStepped(frameIndex); return true;
            case CurveTimeline::BEZIER: {
                float cx1, cy1, cx2, cy2;
                if (!readFloat(cx1) || !readFloat(cy1) || !readFloat(cx2) || !readFloat(cy2)) return false;
                timeline.setCurve(frameIndex, cx1, cy1, cx2, cy2);
                return true;
            }
            default: return fail("Unknown curve type");
        }
    }
    bool curveAfter(CurveTimeline& timeline, size_t frameIndex, size_t frameCount) {
        // The curve describes the way to the next frame, so the file has none after the last one.
        // With 3 frames, curves follow frames 0 and 1; reading one after frame 2 would eat the
        // bytes of the next record.
        return frameIndex + 1 >= frameCount || readCurve(timeline, frameIndex);
    }
    bool frameTime(float& time, float& duration) {
        if (!readFloat(time)) return false;
        // The duration becomes the latest key time over all timelines of the animation, since
        // readAnimation passes the same variable to every call.
        if (time > duration) duration = time;
        return true;
    }

    bool readHeader();
    bool readBones();
    bool readSlots();
    bool readConstraints();
    bool readSkin(bool defaultSkin);
    bool readAttachment(Skin& skin, size_t slotIndex, const String& key, Attachment*& out);
    bool readVertices(VertexAttachment& attachment, size_t vertexCount);
    bool readEvents();
    bool readAnimation(const String& name);

    const unsigned char* _p;
    const unsigned char* _end;
    AttachmentLoader& _loader;
    float _scale;
    String& _error;
    // Set by the header. It tells whether optional fields are present in the file, so the later
    // sections must test it wherever such a field can occur.
    bool _nonessential = false;
    // The string table from the header, which readStringRef indexes.
    Vector<String> _strings;
    std::unique_ptr<SkeletonData> _data;
    // Linked meshes waiting for their parents. The pointers are not owned here; the meshes
    // themselves are put into their skins.
    Vector<reader::LinkedMesh> _linkedMeshes;
};

SkeletonData* BinaryLoad::run() {
    // Held by a smart pointer, so each early null return below discards the partly filled data.
    _data.reset(new (__FILE__, __LINE__) SkeletonData());
    // The order is that of the file and also that of the references: slots name bones, constraints
    // name bones and slots, and skins name all three.
    if (!readHeader() || !readBones() || !readSlots() || !readConstraints() || !readSkin(true)) return nullptr;
    size_t skinCount;
    if (!readCount(skinCount, 5, "skins")) return nullptr;
    for (size_t i = 0; i < skinCount; ++i)
        if (!readSkin(false)) return nullptr;
    // A parent mesh may stand in a skin read later than its child, so linking waits until the last
    // skin. It must still precede the animations, because deform keys are sized from the
    // attachments' vertices.
    if (!reader::resolveLinkedMeshes(*_data, _linkedMeshes, _loader, _error) || !readEvents()) return nullptr;
    size_t animationCount;
    if (!readCount(animationCount, 9, "animations")) return nullptr;
    for (size_t i = 0; i < animationCount; ++i) {
        String name;
        if (!readString(name)) return nullptr;
        if (!readAnimation(name)) return nullptr;
    }
    // From here on the caller owns the data.
    return _data.release();
}

bool BinaryLoad::readHeader() {
    String hash, version;
    if (!readString(hash) || !readString(version)) return false;
    // An exact match on one version string; a different version goes on to be parsed by the layout
    // below.
    if (version.equals("3.8.75")) return fail("Unsupported skeleton data, please export with a newer version of Spine");
    float x, y, width, height;
    if (!readFloat(x) || !readFloat(y) || !readFloat(width) || !readFloat(height) || !readBool(_nonessential))
        return false;
    _data->setHash(hash);
    _data->setVersion(version);
    _data->setX(x);
    _data->setY(y);
    _data->setWidth(width);
    _data->setHeight(height);
    // These three fields are in the file only when the flag is set, so they must be read under the
    // same condition.
    if (_nonessential) {
        float fps;
        String images, audio;
        if (!readFloat(fps) || !readString(images) || !readString(audio)) return false;
        _data->setFps(fps);
        _data->setImagesPath(images);
        _data->setAudioPath(audio);
    }
    size_t count;
    if (!readCount(count, 1, "strings")) return false;
    // The strings must be loaded in the header because slots, skins, events and animations refer
    // to them by number.
    _strings.ensureCapacity(count);
    for (size_t i = 0; i < count; ++i) {
        String s;
        if (!readString(s)) return false;
        _strings.add(s);
    }
    return true;
}

bool BinaryLoad::readBones() {
    size_t count;
    // A root bone takes at least 35 bytes: 1 for the name, 32 for eight floats, 1 for the
    // transform mode and 1 for the skin flag.
    if (!readCount(count, 35, "bones")) return false;
    for (size_t i = 0; i < count; ++i) {
        String name;
        if (!readString(name)) return false;
        BoneData* parent = nullptr;
        // The first bone is the root and has no parent field in the file, so nothing may be read
        // for it.
        if (i > 0) {
            // Parents come before their children, so no cycle can form.
            size_t parentIndex;
            if (!readIndex(i, parentIndex, "a bone's parent")) return false;
            parent = _data->getBones()[parentIndex];
        }
        BoneData* data = new (__FILE__, __LINE__) BoneData(static_cast<int>(i), name, parent);
        // The bone goes into the skeleton data before its fields are read, so a failed read does
        // not leave it without an owner. The slots and constraints below follow the same pattern.
        _data->getBones().add(data);
        float rotation, x, y, scaleX, scaleY, shearX, shearY, length;
        int mode;
        bool skin;
        // The load scale applies to distances, here x, y and length. Rotation, shear and the scale
        // factors are independent of the unit and are read as they are.
        if (!readFloat(rotation) || !readFloat(x, _scale) || !readFloat(y, _scale) || !readFloat(scaleX) ||
            !readFloat(scaleY) || !readFloat(shearX) || !readFloat(shearY) || !readFloat(length, _scale) ||
            !readVarint(true, mode) || !readBool(skin))
            return false;
        // The range is checked before the cast, so the enum holds only values 0 to 4.
        if (mode < 0 || mode > 4) return fail("Unknown transform mode of bone", name);
        data->setRotation(rotation);
        data->setX(x);
        data->setY(y);
        data->setScaleX(scaleX);
        data->setScaleY(scaleY);
        data->setShearX(shearX);
        data->setShearY(shearY);
        data->setLength(length);
        data->setTransformMode(static_cast<TransformMode>(mode));
        data->setSkinRequired(skin);
        if (_nonessential && !readColor(data->getColor())) return false;
    }
    return true;
}

bool BinaryLoad::readSlots() {
    size_t count;
    if (!readCount(count, 11, "slots")) return false;
    for (size_t i = 0; i < count; ++i) {
        String name, attachment;
        size_t boneIndex;
        if (!readString(name) || !readIndex(_data->getBones().size(), boneIndex, "a slot's bone")) return false;
        SlotData* data = new (__FILE__, __LINE__) SlotData(static_cast<int>(i), name, *_data->getBones()[boneIndex]);
        _data->getSlots().add(data);
        unsigned int dark;
        int blend;
        if (!readColor(data->getColor()) || !readInt(dark) || !readStringRef(attachment) || !readVarint(true, blend))
            return false;
        // All bits set means that the slot has no dark colour. Otherwise the low three bytes are
        // red, green and blue and the top byte is not used, so an actual white is 00FFFFFF.
        if (dark != 0xffffffffu) {
            data->getDarkColor().set(((dark >> 16) & 0xff) / 255.0f, ((dark >> 8) & 0xff) / 255.0f,
                                     (dark & 0xff) / 255.0f, 1);
            data->setHasDarkColor(true);
        }
        // Without a string reference the name has no buffer, and Skeleton::setSkin takes that as a
        // slot with no setup attachment.
        data->setAttachmentName(attachment);
        if (blend < 0 || blend > 3) return fail("Unknown blend mode of slot", name);
        data->setBlendMode(static_cast<BlendMode>(blend));
    }
    return true;
}

bool BinaryLoad::readConstraints() {
    size_t count;
    // The smallest record is 17 bytes: five single-byte fields up to the target, two floats, the
    // bend byte and three flags.
    if (!readCount(count, 17, "IK constraints")) return false;
    for (size_t i = 0; i < count; ++i) {
        String name;
        if (!readString(name)) return false;
        IkConstraintData* data = new (__FILE__, __LINE__) IkConstraintData(name);
        _data->getIkConstraints().add(data);
        int order;
        bool skin, compress, stretch, uniform;
        size_t target;
        float mix, softness;
        signed char bend;
        if (!readVarint(true, order) || !readBool(skin) || !readBoneIndices(data->getBones(), "an IK constraint") ||
            !readIndex(_data->getBones().size(), target, "an IK target") || !readFloat(mix) ||
            !readFloat(softness, _scale) || !readSByte(bend) || !readBool(compress) || !readBool(stretch) ||
            !readBool(uniform))
            return false;
        if (order < 0) return fail("Negative constraint order", name);
        // The constraint runs on one bone or on a parent and child pair.
        // Skeleton::sortIkConstraint takes the first entry as the parent and the last as the
        // child.
        if (data->getBones().size() < 1 || data->getBones().size() > 2)
            return fail("IK constraint needs one or two bones", name);
        data->setOrder(static_cast<size_t>(order));
        data->setSkinRequired(skin);
        data->setTarget(_data->getBones()[target]);
        data->setMix(mix);
        data->setSoftness(softness);
        // Only the sign counts, and 0 is taken as positive, so the direction is exactly -1 or 1.
        data->setBendDirection(bend < 0 ? -1 : 1);
        data->setCompress(compress);
        data->setStretch(stretch);
        data->setUniform(uniform);
    }

    if (!readCount(count, 45, "transform constraints")) return false;
    for (size_t i = 0; i < count; ++i) {
        String name;
        if (!readString(name)) return false;
        TransformConstraintData* data = new (__FILE__, __LINE__) TransformConstraintData(name);
        _data->getTransformConstraints().add(data);
        int order;
        bool skin, local, relative;
        size_t target;
        // In file order: 0 is the rotation offset, 1 and 2 are the x and y offsets, 3 and 4 the
        // scale offsets, 5 the shear offset, and 6 to 9 the mixes for rotation, translation, scale
        // and shear.
        float values[10];
        if (!readVarint(true, order) || !readBool(skin) ||
            !readBoneIndices(data->getBones(), "a transform constraint") ||
            !readIndex(_data->getBones().size(), target, "a transform target") || !readBool(local) ||
            !readBool(relative))
            return false;
        for (int v = 0; v < 10; ++v)
            if (!readFloat(values[v], v == 1 || v == 2 ? _scale : 1)) return false;
        if (order < 0) return fail("Negative constraint order", name);
        data->setOrder(static_cast<size_t>(order));
        data->setSkinRequired(skin);
        data->setTarget(_data->getBones()[target]);
        data->setLocal(local);
        data->setRelative(relative);
        data->setOffsetRotation(values[0]);
        data->setOffsetX(values[1]);
        data->setOffsetY(values[2]);
        data->setOffsetScaleX(values[3]);
        data->setOffsetScaleY(values[4]);
        data->setOffsetShearY(values[5]);
        data->setRotateMix(values[6]);
        data->setTranslateMix(values[7]);
        data->setScaleMix(values[8]);
        data->setShearMix(values[9]);
    }

    if (!readCount(count, 28, "path constraints")) return false;
    for (size_t i = 0; i < count; ++i) {
        String name;
        if (!readString(name)) return false;
        PathConstraintData* data = new (__FILE__, __LINE__) PathConstraintData(name);
        _data->getPathConstraints().add(data);
        int order, positionMode, spacingMode, rotateMode;
        bool skin;
        size_t target;
        if (!readVarint(true, order) || !readBool(skin) || !readBoneIndices(data->getBones(), "a path constraint") ||
            !readIndex(_data->getSlots().size(), target, "a path target") || !readVarint(true, positionMode) ||
            !readVarint(true, spacingMode) || !readVarint(true, rotateMode))
            return false;
        if (order < 0) return fail("Negative constraint order", name);
        // The modes are checked before the floats are read, because they decide which of those
        // floats are scaled.
        if (positionMode < 0 || positionMode > 1 || spacingMode < 0 || spacingMode > 2 || rotateMode < 0 ||
            rotateMode > 2)
            return fail("Unknown mode of path constraint", name);
        float rotation, position, spacing, rotateMix, translateMix;
        // Position is a distance only in fixed mode, and spacing only in length or fixed mode; in
        // the other modes the number stays as stored. The path timelines in readAnimation apply
        // the same rule, and the two places must agree or animated values would be in another unit
        // than the setup values.
        if (!readFloat(rotation) || !readFloat(position, positionMode == PositionMode_Fixed ? _scale : 1) ||
            !readFloat(spacing, spacingMode == SpacingMode_Length || spacingMode == SpacingMode_Fixed ? _scale : 1) ||
            !readFloat(rotateMix) || !readFloat(translateMix))
            return false;
        data->setOrder(static_cast<size_t>(order));
        data->setSkinRequired(skin);
        // A path constraint targets a slot, not a bone, since the path is an attachment shown in
        // that slot.
        data->setTarget(_data->getSlots()[target]);
        data->setPositionMode(static_cast<PositionMode>(positionMode));
        data->setSpacingMode(static_cast<SpacingMode>(spacingMode));
        data->setRotateMode(static_cast<RotateMode>(rotateMode));
        data->setOffsetRotation(rotation);
        data->setPosition(position);
        data->setSpacing(spacing);
        data->setRotateMix(rotateMix);
        data->setTranslateMix(translateMix);
    }
    return true;
}

// Reads the default skin or a named one. The default skin has no name, bone list or constraint
// lists in the file, just its slots, so the two branches consume different fields before they meet
// in the attachment loop.
bool BinaryLoad::readSkin(bool defaultSkin) {
    Skin* skin;
    size_t slotCount;
    if (defaultSkin) {
        if (!readCount(slotCount, 2, "default skin slots")) return false;
        // An empty default skin is not created at all, so the data's default skin stays unset and
        // does not take a place among the skins that deform timelines count through.
        if (slotCount == 0) return true;
        skin = new (__FILE__, __LINE__) Skin("default");
        // The limit is the number of slots, the same bound that readIndex puts on slotIndex below.
        skin->setSlotLimit(_data->getSlots().size());
        _data->getSkins().add(skin);
        _data->setDefaultSkin(skin);
    } else {
        String name;
        if (!readStringRef(name)) return false;
        if (!name.hasBuffer()) return fail("Skin without a name");
        skin = new (__FILE__, __LINE__) Skin(name);
        skin->setSlotLimit(_data->getSlots().size());
        _data->getSkins().add(skin);
        if (!readBoneIndices(skin->getBones(), "a skin")) return false;
        // Three lists follow: IK, transform and path constraints. Each has its own index range,
        // but they end up in one list of the skin, which Skeleton::skinHasConstraint searches to
        // decide whether a skin-required constraint runs.
        size_t count;
        if (!readCount(count, 1, "skin IK constraints")) return false;
        for (size_t i = 0; i < count; ++i) {
            size_t index;
            if (!readIndex(_data->getIkConstraints().size(), index, "a skin IK constraint")) return false;
            skin->getConstraints().add(_data->getIkConstraints()[index]);
        }
        if (!readCount(count, 1, "skin transform constraints")) return false;
        for (size_t i = 0; i < count; ++i) {
            size_t index;
            if (!readIndex(_data->getTransformConstraints().size(), index, "a skin transform constraint")) return false;
            skin->getConstraints().add(_data->getTransformConstraints()[index]);
        }
        if (!readCount(count, 1, "skin path constraints")) return false;
        for (size_t i = 0; i < count; ++i) {
            size_t index;
            if (!readIndex(_data->getPathConstraints().size(), index, "a skin path constraint")) return false;
            skin->getConstraints().add(_data->getPathConstraints()[index]);
        }
        if (!readCount(slotCount, 2, "skin slots")) return false;
    }
    for (size_t i = 0; i < slotCount; ++i) {
        size_t slotIndex, attachmentCount;
        if (!readIndex(_data->getSlots().size(), slotIndex, "a skin slot") ||
            !readCount(attachmentCount, 2, "skin attachments"))
            return false;
        for (size_t j = 0; j < attachmentCount; ++j) {
            // The key is the name under which the skin files the attachment; the attachment may
            // have a different name of its own, read in readAttachment.
            String key;
            if (!readStringRef(key)) return false;
            if (!key.hasBuffer()) return fail("Skin attachment without a name");
            Attachment* attachment = nullptr;
            if (!readAttachment(*skin, slotIndex, key, attachment)) return false;
            // readAttachment has released the attachment by now, so it is handed to the skin
            // straight away, before another read can fail.
            skin->setAttachment(slotIndex, key, attachment);
        }
    }
    return true;
}

// Fills the vertices of an attachment, either as plain x, y pairs or as weighted influences.
// Callers have limited vertexCount to MaxVertices, so the products below cannot overflow.
bool BinaryLoad::readVertices(VertexAttachment& attachment, size_t vertexCount) {
    bool weighted;
    if (!readBool(weighted)) return false;
    // Two world coordinates per vertex, however many bones influence it.
    attachment.setWorldVerticesLength(vertexCount * 2);
    Vector<float>& vertices = attachment.getVertices();
    if (!weighted) {
        // An unweighted vertex takes two floats of 4 bytes. Checking the whole block first keeps
        // the reservation below from exceeding what the file can fill.
        if (vertexCount * 8 > left()) return truncated();
        vertices.ensureCapacity(vertexCount * 2);
        for (size_t i = 0; i < vertexCount * 2; ++i) {
            float f;
            if (!readFloat(f, _scale)) return false;
            vertices.add(f);
        }
        return true;
    }
    // A weighted vertex takes at least the one byte of its bone count.
    if (vertexCount > left()) return truncated();
    Vector<size_t>& bones = attachment.getBones();
    size_t boneCount = _data->getBones().size();
    for (size_t i = 0; i < vertexCount; ++i) {
        size_t count;
        if (!readCount(count, 13, "vertex bones")) return false;
        // The two arrays run in parallel: bones gets the count followed by the bone indices, and
        // vertices gets x, y and weight per influence. A vertex bound to bones 4 and 7 adds 2, 4,
        // 7 to bones and six floats to vertices. Skeleton::sortPathConstraintAttachment walks the
        // same layout.
        bones.add(count);
        for (size_t k = 0; k < count; ++k) {
            size_t boneIndex;
            float x, y, weight;
            if (!readIndex(boneCount, boneIndex, "a vertex bone") || !readFloat(x, _scale) || !readFloat(y, _scale) ||
                !readFloat(weight))
                return false;
            bones.add(boneIndex);
            vertices.add(x);
            vertices.add(y);
            vertices.add(weight);
        }
    }
    return true;
}

// Reads one attachment and passes it out through out, with ownership. In each case the new object
// is held by a smart pointer while its fields are read, so a failing read deletes it, and it is
// released only as the last step. The loader's configure hook runs once the fields are set.
bool BinaryLoad::readAttachment(Skin& skin, size_t slotIndex, const String& key, Attachment*& out) {
    String name;
    unsigned char type;
    if (!readStringRef(name) || !readByte(type)) return false;
    // The file omits a name that equals the key, and in the same way a path that equals the name.
    if (!name.hasBuffer()) name = key;
    switch (type) {
        case Region: {
            String path;
            if (!readStringRef(path)) return false;
            if (!path.hasBuffer()) path = name;
            RegionAttachment* region = _loader.newRegionAttachment(skin, name, path);
            // The loader may refuse an attachment, for example for want of an image. Its own
            // message is preferred, as it can say more than the general one.
            if (region == nullptr)
                return fail(_loader.getError().hasBuffer() ? _loader.getError().buffer()
                                                           : "Attachment loader made no region attachment");
            std::unique_ptr<RegionAttachment> owned(region);
            float rotation, x, y, scaleX, scaleY, width, height;
            if (!readFloat(rotation) || !readFloat(x, _scale) || !readFloat(y, _scale) || !readFloat(scaleX) ||
                !readFloat(scaleY) || !readFloat(width, _scale) || !readFloat(height, _scale) ||
                !readColor(region->getColor()))
                return false;
            region->setPath(path);
            region->setRotation(rotation);
            region->setX(x);
            region->setY(y);
            region->setScaleX(scaleX);
            region->setScaleY(scaleY);
            region->setWidth(width);
            region->setHeight(height);
            // Runs after size, position, rotation and scale are set, since the corner offsets are
            // computed from them.
            region->updateOffset();
            _loader.configureAttachment(region);
            out = owned.release();
            return true;
        }
        case BoundingBox: {
            BoundingBoxAttachment* box = _loader.newBoundingBoxAttachment(skin, name);
            if (box == nullptr) return fail("Attachment loader made no bounding box attachment", name);
            std::unique_ptr<BoundingBoxAttachment> owned(box);
            size_t vertexCount;
            if (!readCount(vertexCount, 1, "vertices")) return false;
            if (vertexCount > reader::MaxVertices) return fail("Vertex count out of range in", name);
            // The colour of shapes that are not drawn as images is optional data, unlike that of
            // regions and meshes, which is present in every file.
            if (!readVertices(*box, vertexCount) || (_nonessential && !readColor(box->getColor()))) return false;
            _loader.configureAttachment(box);
            out = owned.release();
            return true;
        }
        case Mesh: {
            String path;
            if (!readStringRef(path)) return false;
            if (!path.hasBuffer()) path = name;
            MeshAttachment* mesh = _loader.newMeshAttachment(skin, name, path);
            if (mesh == nullptr)
                return fail(_loader.getError().hasBuffer() ? _loader.getError().buffer()
                                                           : "Attachment loader made no mesh attachment");
            std::unique_ptr<MeshAttachment> owned(mesh);
            mesh->setPath(path);
            size_t vertexCount;
            // A mesh vertex needs two UV floats, so 8 bytes are the least it can take.
            if (!readColor(mesh->getColor()) || !readCount(vertexCount, 8, "mesh vertices")) return false;
            if (vertexCount > reader::MaxVertices) return fail("Vertex count out of range in", name);
            Vector<float>& uvs = mesh->getRegionUVs();
            uvs.ensureCapacity(vertexCount * 2);
            for (size_t i = 0; i < vertexCount * 2; ++i) {
                float f;
                if (!readFloat(f)) return false;
                uvs.add(f);
            }
            size_t triangleCount;
            if (!readCount(triangleCount, 2, "mesh triangles")) return false;
            // The count is of indices, not triangles: two triangles are stored as 6.
            if (triangleCount % 3 != 0) return fail("Mesh triangles are not index triples in", name);
            Vector<unsigned short>& triangles = mesh->getTriangles();
            triangles.ensureCapacity(triangleCount);
            for (size_t i = 0; i < triangleCount; ++i) {
                unsigned short index;
                if (!readShort(index)) return false;
                // Checked here so that the triangles refer only to vertices this mesh has.
                if (index >= vertexCount) return fail("Triangle index past the vertices in", name);
                triangles.add(index);
            }
            size_t hull;
            if (!readVertices(*mesh, vertexCount) || !readCount(hull, 0, "mesh hull")) return false;
            if (hull > vertexCount) return fail("Mesh hull past the vertices in", name);
            // The file counts hull vertices, while the attachment stores the number of
            // coordinates: a hull of 4 vertices becomes 8.
            mesh->setHullLength(static_cast<int>(hull * 2));
            if (_nonessential) {
                size_t edgeCount;
                if (!readCount(edgeCount, 2, "mesh edges")) return false;
                for (size_t i = 0; i < edgeCount; ++i) {
                    unsigned short edge;
                    if (!readShort(edge)) return false;
                    mesh->getEdges().add(edge);
                }
                float width, height;
                if (!readFloat(width, _scale) || !readFloat(height, _scale)) return false;
                mesh->setWidth(width);
                mesh->setHeight(height);
            }
            // Needs the region UVs read above, so it comes after them.
            mesh->updateUVs();
            _loader.configureAttachment(mesh);
            out = owned.release();
            return true;
        }
        // A linked mesh has no vertices, UVs or triangles in the file; it takes them from its
        // parent. Here it is just created and noted. resolveLinkedMeshes later links it, updates
        // its UVs and calls the loader's hook, which is why neither step appears in this case.
        case LinkedMeshKind: {
            String path, skinName, parent;
            if (!readStringRef(path)) return false;
            if (!path.hasBuffer()) path = name;
            MeshAttachment* mesh = _loader.newMeshAttachment(skin, name, path);
            if (mesh == nullptr)
                return fail(_loader.getError().hasBuffer() ? _loader.getError().buffer()
                                                           : "Attachment loader made no mesh attachment");
            std::unique_ptr<MeshAttachment> owned(mesh);
            mesh->setPath(path);
            bool inheritDeform;
            if (!readColor(mesh->getColor()) || !readStringRef(skinName) || !readStringRef(parent) ||
                !readBool(inheritDeform))
                return false;
            if (!parent.hasBuffer()) return fail("Linked mesh without a parent", name);
            if (_nonessential) {
                float width, height;
                if (!readFloat(width, _scale) || !readFloat(height, _scale)) return false;
                mesh->setWidth(width);
                mesh->setHeight(height);
            }
            // The list keeps a plain pointer while ownership goes out to the skin, so the mesh
            // must stay in the skin until the links are resolved.
            _linkedMeshes.add(reader::LinkedMesh{mesh, skinName, slotIndex, parent, inheritDeform});
            out = owned.release();
            return true;
        }
        case Path: {
            PathAttachment* path = _loader.newPathAttachment(skin, name);
            if (path == nullptr) return fail("Attachment loader made no path attachment", name);
            std::unique_ptr<PathAttachment> owned(path);
            bool closed, constantSpeed;
            size_t vertexCount;
            if (!readBool(closed) || !readBool(constantSpeed) || !readCount(vertexCount, 1, "path vertices"))
                return false;
            if (vertexCount > reader::MaxVertices) return fail("Vertex count out of range in", name);
            path->setClosed(closed);
            path->setConstantSpeed(constantSpeed);
            if (!readVertices(*path, vertexCount)) return false;
            // The file stores one length for every three vertices, the group that makes up one
            // curve: 12 vertices bring 4 lengths. They are distances and so take the load scale.
            size_t lengthCount = vertexCount / 3;
            if (lengthCount * 4 > left()) return truncated();
            for (size_t i = 0; i < lengthCount; ++i) {
                float f;
                if (!readFloat(f, _scale)) return false;
                path->getLengths().add(f);
            }
            if (_nonessential && !readColor(path->getColor())) return false;
            _loader.configureAttachment(path);
            out = owned.release();
            return true;
        }
        case Point: {
            PointAttachment* point = _loader.newPointAttachment(skin, name);
            if (point == nullptr) return fail("Attachment loader made no point attachment", name);
            std::unique_ptr<PointAttachment> owned(point);
            float rotation, x, y;
            if (!readFloat(rotation) || !readFloat(x, _scale) || !readFloat(y, _scale)) return false;
            point->setRotation(rotation);
            point->setX(x);
            point->setY(y);
            if (_nonessential && !readColor(point->getColor())) return false;
            _loader.configureAttachment(point);
            out = owned.release();
            return true;
        }
        case Clipping: {
            ClippingAttachment* clip = _loader.newClippingAttachment(skin, name);
            if (clip == nullptr) return fail("Attachment loader made no clipping attachment", name);
            std::unique_ptr<ClippingAttachment> owned(clip);
            size_t endSlot, vertexCount;
            if (!readIndex(_data->getSlots().size(), endSlot, "a clipping end slot") ||
                !readCount(vertexCount, 1, "clipping vertices"))
                return false;
            if (vertexCount > reader::MaxVertices) return fail("Vertex count out of range in", name);
            // The end slot is kept as a pointer to the slot data, which works because the slots
            // were all read before the skins.
            clip->setEndSlot(_data->getSlots()[endSlot]);
            if (!readVertices(*clip, vertexCount) || (_nonessential && !readColor(clip->getColor()))) return false;
            _loader.configureAttachment(clip);
            out = owned.release();
            return true;
        }
        // The size of an unknown type's record cannot be told, so the reader cannot step over it
        // and has to give up.
        default: return fail("Unknown attachment type of", name);
    }
}

// Reads the event definitions with their default values. Animations refer to them by index, so
// they must be loaded before the first animation.
bool BinaryLoad::readEvents() {
    size_t count;
    if (!readCount(count, 8, "events")) return false;
    for (size_t i = 0; i < count; ++i) {
        String name, stringValue, audio;
        if (!readStringRef(name)) return false;
        if (!name.hasBuffer()) return fail("Event without a name");
        EventData* data = new (__FILE__, __LINE__) EventData(name);
        _data->getEvents().add(data);
        int intValue;
        float floatValue;
        // The integer is a signed varint here, as event values may be negative.
        if (!readVarint(false, intValue) || !readFloat(floatValue) || !readString(stringValue) || !readString(audio))
            return false;
        data->setIntValue(intValue);
        data->setFloatValue(floatValue);
        // A missing string becomes an empty one, so users of the event get a string with a buffer.
        data->setStringValue(stringValue.hasBuffer() ? stringValue : String(""));
        data->setAudioPath(audio);
        // Volume and balance are in the file only for events with an audio path. The event keys in
        // readAnimation test the same path for their own pair.
        if (audio.hasBuffer()) {
            float volume, balance;
            if (!readFloat(volume) || !readFloat(balance)) return false;
            data->setVolume(volume);
            data->setBalance(balance);
        }
    }
    return true;
}

// Reads one animation as eight sections in fixed order: slots, bones, IK, transform and path
// constraints, deforms, draw order and events. The indices are checked against the tables loaded
// earlier. An empty section is a single zero count, which with the name makes 9 bytes the smallest
// animation.
bool BinaryLoad::readAnimation(const String& name) {
    TimelineList timelines;
    float duration = 0;
    size_t slotCount = _data->getSlots().size(), boneCount = _data->getBones().size();

    // Slot timelines.
    size_t count;
    if (!readCount(count, 2, "animated slots")) return false;
    for (size_t i = 0; i < count; ++i) {
        size_t slotIndex, timelineCount;
        if (!readIndex(slotCount, slotIndex, "an animated slot") || !readCount(timelineCount, 2, "slot timelines"))
            return false;
        for (size_t t = 0; t < timelineCount; ++t) {
            unsigned char type;
            size_t frameCount;
            if (!readByte(type) || !readCount(frameCount, 5, "frames")) return false;
            // A timeline without frames has no further bytes, so it is dropped instead of creating
            // an empty one.
            if (frameCount == 0) continue;
            switch (type) {
                // Attachment changes happen at once, so these keys have no curve. That makes them
                // the smallest slot keys, with 4 bytes of time and 1 of string reference, and sets
                // the 5 in the count check above.
                case 0: {
                    AttachmentTimeline* timeline = new (__FILE__, __LINE__) AttachmentTimeline(frameCount);
                    timelines.items.add(timeline);
                    timeline->setSlotIndex(slotIndex);
                    for (size_t f = 0; f < frameCount; ++f) {
                        float time;
                        String attachmentName;
                        if (!frameTime(time, duration) || !readStringRef(attachmentName)) return false;
                        timeline->setFrame(static_cast<int>(f), time, attachmentName);
                    }
                    break;
                }
                case 1: {
                    ColorTimeline* timeline = new (__FILE__, __LINE__) ColorTimeline(frameCount);
                    timelines.items.add(timeline);
                    timeline->setSlotIndex(static_cast<int>(slotIndex));
                    for (size_t f = 0; f < frameCount; ++f) {
                        float time;
                        Color color;
                        if (!frameTime(time, duration) || !readColor(color)) return false;
                        timeline->setFrame(static_cast<int>(f), time, color.r, color.g, color.b, color.a);
                        if (!curveAfter(*timeline, f, frameCount)) return false;
                    }
                    break;
                }
                case 2: {
                    TwoColorTimeline* timeline = new (__FILE__, __LINE__) TwoColorTimeline(frameCount);
                    timelines.items.add(timeline);
                    timeline->setSlotIndex(static_cast<int>(slotIndex));
                    for (size_t f = 0; f < frameCount; ++f) {
                        float time;
                        Color light;
                        unsigned int dark;
                        if (!frameTime(time, duration) || !readColor(light) || !readInt(dark)) return false;
                        // The dark colour is laid out as in readSlots, with red, green and blue in
                        // the low three bytes. Here there is no marker for a missing one, as the
                        // timeline type already says that it exists.
                        timeline->setFrame(static_cast<int>(f), time, light.r, light.g, light.b, light.a,
                                           ((dark >> 16) & 0xff) / 255.0f, ((dark >> 8) & 0xff) / 255.0f,
                                           (dark & 0xff) / 255.0f);
                        if (!curveAfter(*timeline, f, frameCount)) return false;
                    }
                    break;
                }
                // As with attachments, the length of an unknown timeline is not known, so reading
                // cannot go on behind it.
                default: return fail("Unknown slot timeline type in animation", name);
            }
        }
    }

    // Bone timelines.
    if (!readCount(count, 2, "animated bones")) return false;
    for (size_t i = 0; i < count; ++i) {
        size_t boneIndex, timelineCount;
        if (!readIndex(boneCount, boneIndex, "an animated bone") || !readCount(timelineCount, 2, "bone timelines"))
            return false;
        for (size_t t = 0; t < timelineCount; ++t) {
            unsigned char type;
            size_t frameCount;
            if (!readByte(type) || !readCount(frameCount, 8, "frames")) return false;
            if (frameCount == 0) continue;
            if (type == 0) {
                RotateTimeline* timeline = new (__FILE__, __LINE__) RotateTimeline(frameCount);
                timelines.items.add(timeline);
                timeline->setBoneIndex(static_cast<int>(boneIndex));
                for (size_t f = 0; f < frameCount; ++f) {
                    float time, angle;
                    if (!frameTime(time, duration) || !readFloat(angle)) return false;
                    timeline->setFrame(static_cast<int>(f), time, angle);
                    if (!curveAfter(*timeline, f, frameCount)) return false;
                }
            } else if (type <= 3) {
                // Scale and shear timelines are used through the translate type, so one loop fills
                // all three.
                TranslateTimeline* timeline;
                float scale = 1;
                if (type == 1) {
                    timeline = new (__FILE__, __LINE__) TranslateTimeline(frameCount);
                    // Only translation is a distance, so the load scale is used for it and stays 1
                    // for scale and shear keys.
                    scale = _scale;
                } else if (type == 2) {
                    timeline = new (__FILE__, __LINE__) ScaleTimeline(frameCount);
                } else {
                    timeline = new (__FILE__, __LINE__) ShearTimeline(frameCount);
                }
                timelines.items.add(timeline);
                timeline->setBoneIndex(static_cast<int>(boneIndex));
                for (size_t f = 0; f < frameCount; ++f) {
                    float time, x, y;
                    if (!frameTime(time, duration) || !readFloat(x, scale) || !readFloat(y, scale)) return false;
                    timeline->setFrame(static_cast<int>(f), time, x, y);
                    if (!curveAfter(*timeline, f, frameCount)) return false;
                }
            } else {
                return fail("Unknown bone timeline type in animation", name);
            }
        }
    }

    // IK constraint timelines.
    if (!readCount(count, 2, "IK timelines")) return false;
    for (size_t i = 0; i < count; ++i) {
        size_t index, frameCount;
        if (!readIndex(_data->getIkConstraints().size(), index, "an animated IK constraint") ||
            !readCount(frameCount, 15, "frames"))
            return false;
        if (frameCount == 0) continue;
        IkConstraintTimeline* timeline = new (__FILE__, __LINE__) IkConstraintTimeline(frameCount);
        timelines.items.add(timeline);
        timeline->setIkConstraintIndex(static_cast<int>(index));
        for (size_t f = 0; f < frameCount; ++f) {
            float time, mix, softness;
            signed char bend;
            bool compress, stretch;
            if (!frameTime(time, duration) || !readFloat(mix) || !readFloat(softness, _scale) || !readSByte(bend) ||
                !readBool(compress) || !readBool(stretch))
                return false;
            // The bend byte is reduced to its sign in the same way as in the setup values of
            // readConstraints.
            timeline->setFrame(static_cast<int>(f), time, mix, softness, bend < 0 ? -1 : 1, compress, stretch);
            if (!curveAfter(*timeline, f, frameCount)) return false;
        }
    }

    // Transform constraint timelines.
    if (!readCount(count, 2, "transform timelines")) return false;
    for (size_t i = 0; i < count; ++i) {
        size_t index, frameCount;
        if (!readIndex(_data->getTransformConstraints().size(), index, "an animated transform constraint") ||
            !readCount(frameCount, 20, "frames"))
            return false;
        if (frameCount == 0) continue;
        TransformConstraintTimeline* timeline = new (__FILE__, __LINE__) TransformConstraintTimeline(frameCount);
        timelines.items.add(timeline);
        timeline->setTransformConstraintIndex(static_cast<int>(index));
        for (size_t f = 0; f < frameCount; ++f) {
            float time, rotate, translate, scale, shear;
            if (!frameTime(time, duration) || !readFloat(rotate) || !readFloat(translate) || !readFloat(scale) ||
                !readFloat(shear))
                return false;
            timeline->setFrame(f, time, rotate, translate, scale, shear);
            if (!curveAfter(*timeline, f, frameCount)) return false;
        }
    }

    // Path constraint timelines.
    if (!readCount(count, 2, "path timelines")) return false;
    for (size_t i = 0; i < count; ++i) {
        size_t index, timelineCount;
        if (!readIndex(_data->getPathConstraints().size(), index, "an animated path constraint") ||
            !readCount(timelineCount, 2, "path timelines"))
            return false;
        // The setup data is needed for its modes, which decide whether the keys below are
        // distances.
        PathConstraintData* constraint = _data->getPathConstraints()[index];
        for (size_t t = 0; t < timelineCount; ++t) {
            unsigned char type;
            size_t frameCount;
            if (!readByte(type) || !readCount(frameCount, 8, "frames")) return false;
            if (frameCount == 0) continue;
            if (type == 0 || type == 1) {
                PathConstraintPositionTimeline* timeline;
                float scale = 1;
                if (type == 1) {
                    timeline = new (__FILE__, __LINE__) PathConstraintSpacingTimeline(frameCount);
                    // The same condition as for the setup spacing in readConstraints, so keys and
                    // setup value stay in one unit.
                    if (constraint->getSpacingMode() == SpacingMode_Length ||
                        constraint->getSpacingMode() == SpacingMode_Fixed)
                        scale = _scale;
                } else {
                    timeline = new (__FILE__, __LINE__) PathConstraintPositionTimeline(frameCount);
                    if (constraint->getPositionMode() == PositionMode_Fixed) scale = _scale;
                }
                timelines.items.add(timeline);
                timeline->setPathConstraintIndex(static_cast<int>(index));
                for (size_t f = 0; f < frameCount; ++f) {
                    float time, value;
                    if (!frameTime(time, duration) || !readFloat(value, scale)) return false;
                    timeline->setFrame(static_cast<int>(f), time, value);
                    if (!curveAfter(*timeline, f, frameCount)) return false;
                }
            } else if (type == 2) {
                PathConstraintMixTimeline* timeline = new (__FILE__, __LINE__) PathConstraintMixTimeline(frameCount);
                timelines.items.add(timeline);
                timeline->setPathConstraintIndex(static_cast<int>(index));
                for (size_t f = 0; f < frameCount; ++f) {
                    float time, rotate, translate;
                    if (!frameTime(time, duration) || !readFloat(rotate) || !readFloat(translate)) return false;
                    timeline->setFrame(static_cast<int>(f), time, rotate, translate);
                    if (!curveAfter(*timeline, f, frameCount)) return false;
                }
            } else {
                return fail("Unknown path timeline type in animation", name);
            }
        }
    }

    // Deform timelines.
    if (!readCount(count, 2, "deformed skins")) return false;
    for (size_t i = 0; i < count; ++i) {
        size_t skinIndex, deformSlots;
        if (!readIndex(_data->getSkins().size(), skinIndex, "a deformed skin") ||
            !readCount(deformSlots, 2, "deformed slots"))
            return false;
        // Skins are counted in the order of loading, with the default skin first if it exists.
        Skin* skin = _data->getSkins()[skinIndex];
        for (size_t s = 0; s < deformSlots; ++s) {
            size_t slotIndex, attachmentCount;
            if (!readIndex(slotCount, slotIndex, "a deformed slot") ||
                !readCount(attachmentCount, 2, "deformed attachments"))
                return false;
            for (size_t a = 0; a < attachmentCount; ++a) {
                String attachmentName;
                size_t frameCount;
                if (!readStringRef(attachmentName) || !readCount(frameCount, 5, "frames")) return false;
                // Only attachments with vertices can be deformed, so another kind under that name
                // fails like a missing one.
                VertexAttachment* attachment =
                    dynamic_cast<VertexAttachment*>(skin->getAttachment(slotIndex, attachmentName));
                if (attachment == nullptr) return fail("Deform attachment not found", attachmentName);
                if (frameCount == 0) continue;
                bool weighted = attachment->getBones().size() > 0;
                Vector<float>& setup = attachment->getVertices();
                // A weighted attachment stores x, y and weight per influence, and a deform moves x
                // and y but not the weight. So 18 setup floats are 6 influences and give 12 deform
                // values. Without weights the lengths are equal.
                size_t deformLength = weighted ? setup.size() / 3 * 2 : setup.size();
                DeformTimeline* timeline = new (__FILE__, __LINE__) DeformTimeline(frameCount);
                timelines.items.add(timeline);
                timeline->setSlotIndex(static_cast<int>(slotIndex));
                timeline->setAttachment(attachment);
                Vector<float> frame;
                for (size_t f = 0; f < frameCount; ++f) {
                    float time;
                    size_t end;
                    if (!frameTime(time, duration) || !readCount(end, 4, "deform values")) return false;
                    frame.clear();
                    // A count of 0 is a key in the setup shape. For weighted vertices a frame
                    // holds offsets, so that is all zeros; for unweighted ones it holds full
                    // positions, so that is a copy of the setup vertices.
                    if (end == 0) {
                        if (weighted) {
                            frame.setSize(deformLength, 0);
                        } else {
                            frame = setup;
                        }
                    } else {
                        size_t start;
                        if (!readCount(start, 0, "deform start")) return false;
                        // At this point end is still the number of values, not a position.
                        // Subtracting it from the length after the first test avoids an overflow
                        // in start + end.
                        if (end > deformLength || start > deformLength - end)
                            return fail("Deform key past the vertices of", attachmentName);
                        // The file stores just the changed stretch, and the rest stays zero. With
                        // a length of 8, a count of 2 and a start of 4, values 4 and 5 are read.
                        frame.setSize(deformLength, 0);
                        for (size_t v = start; v < start + end; ++v)
                            if (!readFloat(frame[v], _scale)) return false;
                        // The values in the file are offsets, so the setup positions are added to
                        // reach the full positions that unweighted frames hold.
                        if (!weighted)
                            for (size_t v = 0; v < deformLength; ++v) frame[v] += setup[v];
                    }
                    timeline->setFrame(static_cast<int>(f), time, frame);
                    if (!curveAfter(*timeline, f, frameCount)) return false;
                }
            }
        }
    }

    // Draw order timeline.
    size_t drawOrderCount;
    if (!readCount(drawOrderCount, 5, "draw order frames")) return false;
    if (drawOrderCount > 0) {
        DrawOrderTimeline* timeline = new (__FILE__, __LINE__) DrawOrderTimeline(drawOrderCount);
        timelines.items.add(timeline);
        Vector<int> order, slotIndices, offsets;
        for (size_t f = 0; f < drawOrderCount; ++f) {
            float time;
            size_t offsetCount;
            if (!frameTime(time, duration) || !readCount(offsetCount, 2, "draw order offsets")) return false;
            // Each slot may appear once in a key, so more offsets than slots cannot be valid.
            if (offsetCount > slotCount) return fail("Draw order offsets past the slots in", name);
            slotIndices.clear();
            offsets.clear();
            for (size_t o = 0; o < offsetCount; ++o) {
                size_t slotIndex;
                int offset;
                // The offset is read without zigzag, so a negative one takes five bytes: FF FF FF
                // FF 0F is -1.
                if (!readIndex(slotCount, slotIndex, "a draw order slot") || !readVarint(true, offset)) return false;
                slotIndices.add(static_cast<int>(slotIndex));
                offsets.add(offset);
            }
            // No offsets: the setup order, as a key without offsets in JSON.
            order.clear();
            if (offsetCount > 0 && !reader::buildDrawOrder(slotCount, slotIndices, offsets, order))
                return fail("Draw order offsets are not a permutation of the slots in", name);
            timeline->setFrame(f, time, order);
        }
    }

    // Event timeline.
    size_t eventCount;
    if (!readCount(eventCount, 7, "event frames")) return false;
    if (eventCount > 0) {
        EventTimeline* timeline = new (__FILE__, __LINE__) EventTimeline(eventCount);
        timelines.items.add(timeline);
        // Event keys have no curves; they fire at their time and are not blended.
        for (size_t f = 0; f < eventCount; ++f) {
            float time;
            size_t eventIndex;
            if (!frameTime(time, duration) || !readIndex(_data->getEvents().size(), eventIndex, "an event key"))
                return false;
            EventData* eventData = _data->getEvents()[eventIndex];
            // The event is owned here until the timeline takes it, so a failing read below deletes
            // it.
            std::unique_ptr<Event> event(new (__FILE__, __LINE__) Event(time, *eventData));
            int intValue;
            float floatValue;
            bool hasString;
            if (!readVarint(false, intValue) || !readFloat(floatValue) || !readBool(hasString)) return false;
            event->setIntValue(intValue);
            event->setFloatValue(floatValue);
            // A flag tells whether the key brings its own string; without it no string is read and
            // the event is left as constructed.
            if (hasString) {
                String value;
                if (!readString(value)) return false;
                event->setStringValue(value.hasBuffer() ? value : String(""));
            }
            // No flag marks this pair in the key. Its presence follows from the audio path in the
            // event's definition, so that path must already be loaded.
            if (eventData->getAudioPath().hasBuffer()) {
                float volume, balance;
                if (!readFloat(volume) || !readFloat(balance)) return false;
                event->setVolume(volume);
                event->setBalance(balance);
            }
            timeline->setFrame(f, event.release());
        }
    }

    // The duration passed on is the latest key time seen by frameTime, or 0 for an animation
    // without later keys.
    Animation* animation = new (__FILE__, __LINE__) Animation(name, timelines.items, duration);
    // The animation has taken over the timelines, so the list is emptied to keep its destructor
    // from deleting them.
    timelines.items.clear();
    _data->getAnimations().add(animation);
    return true;
}

} // namespace

SkeletonData* SkeletonBinary::readSkeletonDataFile(const String& path) {
    int length = 0;
    char* binary = readFile(path, length);
    if (binary == nullptr) return nullptr;
    SkeletonData* data = readSkeletonData(reinterpret_cast<const unsigned char*>(binary), length);
    // The buffer is released on success and failure alike, so the parsed data must not keep
    // pointers into it.
    SpineExtension::free(binary, __FILE__, __LINE__);
    return data;
}

SkeletonData* SkeletonBinary::readSkeletonData(const unsigned char* binary, int length) {
    // Has to be cleared for each load: fail writes only into an empty string, so an old message
    // would hide the new one.
    _error = String();
    if (_attachmentLoader == nullptr) {
        _error = "No attachment loader";
        return nullptr;
    }
    // A length of 0 passes this test and fails at the first read with the message for a file that
    // ends early.
    if (binary == nullptr || length < 0) {
        _error = "No skeleton binary";
        return nullptr;
    }
    BinaryLoad load(binary, static_cast<size_t>(length), *_attachmentLoader, _scale, _error);
    SkeletonData* data = load.run();
    // Makes sure that a null result comes with a message, even if a step failed without setting
    // one.
    if (data == nullptr && _error.isEmpty()) _error = "Invalid skeleton binary";
    return data;
}

} // namespace spine
