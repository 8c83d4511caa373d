/*
 * Builds a SkeletonData from Spine JSON, given as text or as a file. The text is parsed into a
 * RapidJSON document, which a JsonLoad object then walks section by section, with later sections
 * looking up by name what earlier ones added. A helper that fails returns false and leaves its
 * message in the shared error string, so callers just pass the false upward. Objects under
 * construction belong to the data, to a timeline list or to a unique_ptr while the rest is read,
 * so an early return frees them.
 */
#include "engine/spine/runtime/SkeletonJson.h"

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

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>

#include <cmath>
#include <memory>
#include <string>
#include <unordered_map>

namespace spine {

namespace {

using Value = rapidjson::Value;

// Folds only ASCII A to Z, so the result does not depend on the locale. The loop stops at the
// first difference or when both strings end together, so neither pointer passes its terminator:
// "Mesh" and "meshes" part where one has its end and the other an e. Neither argument may be null.
bool equalsIgnoreCase(const char* a, const char* b) {
    for (;; ++a, ++b) {
        char x = *a, y = *b;
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
        if (x == '\0') return true;
    }
}

// Gives 0 to 15 for a hex digit in either case and -1 for another character, so that parseColor
// can tell bad text from a zero.
int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Timelines made while reading one animation, freed unless handed on.
struct TimelineList {
    Vector<Timeline*> items;
    // Deletes what is still listed. readAnimation clears the list once an Animation has been given
    // the pointers, so after a success nothing is left to delete.
    ~TimelineList() {
        for (size_t i = 0; i < items.size(); ++i) delete items[i];
    }
};

// Reads one document and is then dropped. run hands the finished data out, or leaves it to be
// freed together with this object. The order of the sections matters, because names are resolved
// at once against what has been read so far; only the parents of linked meshes are looked up
// later.
class JsonLoad {
public:
    // Keeps references to the loader and the error string, so both must outlive this object. The
    // error must be empty at the start, because fail does not replace a message that is already
    // there.
    JsonLoad(AttachmentLoader& loader, float scale, String& error) : _loader(loader), _scale(scale), _error(error) {}

    SkeletonData* run(const Value& root);

private:
    bool fail(const char* what, const String& name = String()) {
        // The first message is kept, since it names the cause, and a later one is dropped.
        // Returning false lets a caller write the report and the return in one statement. With a
        // name, the text becomes for example "Slot bone not found: arm".
        if (_error.isEmpty()) {
            _error = what;
            if (name.hasBuffer()) {
                _error.append(": ");
                _error.append(name);
            }
        }
        return false;
    }

    // A member of the wanted type, null when absent; a wrong type fails.
    const Value* member(const Value& map, const char* key, bool (Value::*is)() const, const char* what, bool& ok) {
        // FindMember needs an object, so callers must have checked IsObject on a value before they
        // read members from it.
        Value::ConstMemberIterator it = map.FindMember(key);
        if (it == map.MemberEnd()) return nullptr;
        // The parameter is one of RapidJSON's type tests, such as &Value::IsArray. Absent and
        // wrong members both return null, and only the cleared ok tells them apart, so callers
        // test ok before they take null for absent. A JSON null in the map counts as a wrong type.
        if (!(it->value.*is)()) {
            String message("Wrong value type for \"");
            message.append(key);
            message.append("\", expecting ");
            message.append(what);
            fail(message.buffer());
            ok = false;
            return nullptr;
        }
        return &it->value;
    }
    const Value* object(const Value& map, const char* key, bool& ok) {
        return member(map, key, &Value::IsObject, "an object", ok);
    }
    const Value* array(const Value& map, const char* key, bool& ok) {
        return member(map, key, &Value::IsArray, "an array", ok);
    }

    // The default is scaled like a value from the file, so def is given in file units: a default
    // of 32 at scale 0.5 gives 16.
    bool readFloat(const Value& map, const char* key, float def, float& out, float scale = 1) {
        bool ok = true;
        const Value* v = member(map, key, &Value::IsNumber, "a number", ok);
        if (!ok) return false;
        out = v != nullptr ? static_cast<float>(v->GetDouble()) * scale : def * scale;
        // Tested after the conversion and the scaling, because a number that is finite as a
        // double, such as 1e300, can be too large for a float.
        if (!reader::isFinite(out)) return fail("Number out of range", String(key));
        return true;
    }
    bool readInt(const Value& map, const char* key, int def, int& out) {
        bool ok = true;
        // Asks for a number and not for an int, so that toInt can decide by value: 3.0 passes as
        // 3, while 3.5 fails.
        const Value* v = member(map, key, &Value::IsNumber, "a number", ok);
        if (!ok) return false;
        if (v == nullptr) {
            out = def;
            return true;
        }
        return toInt(*v, out, key);
    }
    bool toInt(const Value& v, int& out, const char* what) {
        if (!v.IsNumber()) return fail("Expecting an integer", String(what));
        double d = v.GetDouble();
        // The range test comes before the cast, which is undefined for a double outside int, and
        // in its negated form it also refuses a NaN. Both limits are exact in a double. 2147483648
        // fails the range and 7.25 fails the floor comparison.
        if (!(d >= -2147483648.0 && d <= 2147483647.0) || d != std::floor(d))
            return fail("Expecting an integer", String(what));
        out = static_cast<int>(d);
        return true;
    }
    bool readBool(const Value& map, const char* key, bool def, bool& out) {
        bool ok = true;
        // Numbers are not taken for booleans: a 0 or 1 in the file is a wrong type and fails.
        const Value* v = member(map, key, &Value::IsBool, "true or false", ok);
        if (!ok) return false;
        out = v != nullptr ? v->GetBool() : def;
        return true;
    }
    // Leaves out untouched when the key is absent; null is absent too.
    bool readString(const Value& map, const char* key, String& out, bool nullAllowed = false) {
        Value::ConstMemberIterator it = map.FindMember(key);
        // Absence is a success, which is how callers supply defaults: readAttachment fills name
        // with the entry's key before it calls this.
        if (it == map.MemberEnd()) return true;
        // Only a caller that passes nullAllowed accepts a JSON null, which resets out to an unset
        // String. For the others a null falls through to the type error below.
        if (nullAllowed && it->value.IsNull()) {
            out = String();
            return true;
        }
        if (!it->value.IsString()) {
            String message("Wrong value type for \"");
            message.append(key);
            message.append("\", expecting a string");
            return fail(message.buffer());
        }
        // The length is passed along because a JSON string may hold a zero character, where a
        // search for the terminator would stop too early.
        out = String(it->value.GetString(), it->value.GetStringLength());
        return true;
    }
    bool requireString(const Value& map, const char* key, String& out, const char* owner) {
        if (!readString(map, key, out)) return false;
        // Relies on out coming in unset: readString leaves it alone when the key is absent, and
        // the lack of a buffer is how that is noticed.
        if (!out.hasBuffer()) {
            String message("Missing \"");
            message.append(key);
            message.append("\" in ");
            message.append(owner);
            return fail(message.buffer());
        }
        return true;
    }
    // RRGGBBAA, or RRGGBB with alpha 1.
    bool parseColor(const String& text, Color& color) {
        size_t n = text.length();
        if (n != 6 && n != 8) return fail("Colour is not RRGGBB or RRGGBBAA", text);
        // Alpha starts at 1 and changes only when there is a fourth pair. "FF8000" gives 255/255,
        // 128/255 and 0/255, which is about 1, 0.502 and 0, with alpha 1.
        float parts[4] = {1, 1, 1, 1};
        for (size_t i = 0; i < n; i += 2) {
            // The length is 6 or 8 at this point, so i + 1 stays inside the text.
            int hi = hexDigit(text.buffer()[i]), lo = hexDigit(text.buffer()[i + 1]);
            if (hi < 0 || lo < 0) return fail("Colour is not RRGGBB or RRGGBBAA", text);
            parts[i / 2] = static_cast<float>(hi * 16 + lo) / 255.0f;
        }
        color.set(parts[0], parts[1], parts[2], parts[3]);
        return true;
    }
    bool readColor(const Value& map, const char* key, Color& color) {
        String text;
        if (!readString(map, key, text)) return false;
        // An absent colour is a success and leaves color as the caller or the object's constructor
        // set it. A present one has to parse.
        return !text.hasBuffer() || parseColor(text, color);
    }

    bool readSkeleton(const Value& root);
    bool readBones(const Value& root);
    bool readSlots(const Value& root);
    bool readIk(const Value& root);
    bool readTransform(const Value& root);
    bool readPath(const Value& root);
    bool readBoneList(const Value& map, const char* key, Vector<BoneData*>& bones, const char* owner);
    bool readSkins(const Value& root);
    bool readAttachment(const Value& map, Skin& skin, size_t slotIndex, const String& key, Attachment*& out);
    bool readVertices(const Value& map, VertexAttachment& attachment, size_t verticesLength);
    bool readEvents(const Value& root);
    bool readAnimations(const Value& root);
    bool readAnimation(const Value& map, const String& name);
    bool readCurve(const Value& key, CurveTimeline& timeline, size_t frameIndex);
    // Reads the time of a key, 0 when absent, and raises the animation's running duration to it.
    // It is the first call made for each key, so its object check also covers the reads that
    // follow on the same key.
    bool keyTime(const Value& key, float& time, float& duration) {
        if (!key.IsObject()) return fail("Animation key is not an object");
        if (!readFloat(key, "time", 0, time)) return false;
        if (time > duration) duration = time;
        return true;
    }

    AttachmentLoader& _loader;
    // Applied to distances such as positions, lengths and sizes of attachments, but not to angles,
    // scale factors, weights or mixes.
    float _scale;
    String& _error;
    // Name lookups while reading; the first of equal names wins, as in the data's own lookups.
    BoneData* findBone(const String& name) {
        // An unset String has a null buffer, and building a std::string from a null pointer is
        // undefined, so an empty text stands in for it.
        auto it = _boneIndex.find(std::string(name.buffer() != nullptr ? name.buffer() : "", name.length()));
        return it == _boneIndex.end() ? nullptr : _data->getBones()[it->second];
    }
    int findSlotIndex(const String& name) {
        auto it = _slotIndex.find(std::string(name.buffer() != nullptr ? name.buffer() : "", name.length()));
        return it == _slotIndex.end() ? -1 : static_cast<int>(it->second);
    }

    // Owns all that has been read so far. run releases it on success; after a failure it is freed
    // with this object.
    std::unique_ptr<SkeletonData> _data;
    // Linked meshes met while reading skins, kept until their parents can be looked up. The mesh
    // pointers in it are not owned.
    Vector<reader::LinkedMesh> _linkedMeshes;
    // Maps a name to its position in the data's bone or slot vector. emplace leaves an existing
    // entry alone, which is what keeps the first of equal names. The positions hold because
    // entries are only appended during the load.
    std::unordered_map<std::string, size_t> _boneIndex, _slotIndex;
};

SkeletonData* JsonLoad::run(const Value& root) {
    if (!root.IsObject()) {
        fail("Skeleton JSON is not an object");
        return nullptr;
    }
    _data.reset(new (__FILE__, __LINE__) SkeletonData());
    // Short-circuit evaluation fixes the order and stops at the first failure. Bones come before
    // slots, which name a bone, and both before the constraints; skins name bones, slots and
    // constraints. Linked meshes wait for all skins, since a parent may stand in a later one, and
    // are resolved before the animations, whose deform keys are sized by an attachment's vertices.
    if (!readSkeleton(root) || !readBones(root) || !readSlots(root) || !readIk(root) || !readTransform(root) ||
        !readPath(root) || !readSkins(root) || !reader::resolveLinkedMeshes(*_data, _linkedMeshes, _loader, _error) ||
        !readEvents(root) || !readAnimations(root))
        return nullptr;
    return _data.release();
}

bool JsonLoad::readSkeleton(const Value& root) {
    bool ok = true;
    const Value* skeleton = object(root, "skeleton", ok);
    if (!ok) return false;
    // The section is optional. Without it the data keeps its constructor's values, such as 30
    // frames per second.
    if (skeleton == nullptr) return true;
    String hash, version, images, audio;
    float x, y, width, height, fps;
    // Everything is read into locals first, so the data changes only once the whole section has
    // been read and its version accepted. x, y, width and height stay in file units, as no scale
    // is passed.
    if (!readString(*skeleton, "hash", hash) || !readString(*skeleton, "spine", version) ||
        !readFloat(*skeleton, "x", 0, x) || !readFloat(*skeleton, "y", 0, y) ||
        !readFloat(*skeleton, "width", 0, width) || !readFloat(*skeleton, "height", 0, height) ||
        !readFloat(*skeleton, "fps", 30, fps) || !readString(*skeleton, "images", images) ||
        !readString(*skeleton, "audio", audio))
        return false;
    // An exact comparison: just this one version string is refused, while a different or missing
    // one goes on.
    if (version.equals("3.8.75")) return fail("Unsupported skeleton data, please export with a newer version of Spine");
    _data->setHash(hash);
    _data->setVersion(version);
    _data->setX(x);
    _data->setY(y);
    _data->setWidth(width);
    _data->setHeight(height);
    _data->setFps(fps);
    _data->setImagesPath(images);
    _data->setAudioPath(audio);
    return true;
}

bool JsonLoad::readBones(const Value& root) {
    bool ok = true;
    const Value* bones = array(root, "bones", ok);
    if (!ok) return false;
    if (bones == nullptr) return true;
    // File order becomes bone order, since parents are looked up among the bones already added and
    // a bone's index is its position.
    for (const Value& map : bones->GetArray()) {
        if (!map.IsObject()) return fail("Bone is not an object");
        String name, parentName, transform;
        if (!requireString(map, "name", name, "a bone") || !readString(map, "parent", parentName)) return false;
        BoneData* parent = nullptr;
        if (parentName.hasBuffer()) {
            // Parents come before their children, so no cycle can form.
            parent = findBone(parentName);
            // This also stops a bone that names itself, because its own name is registered only
            // further down, unless an earlier bone has the same name.
            if (parent == nullptr) return fail("Parent bone not found", parentName);
        }
        BoneData* data = new (__FILE__, __LINE__) BoneData(static_cast<int>(_data->getBones().size()), name, parent);
        // Recorded before the add, while the size still equals the new bone's position: the first
        // bone is stored as 0. If the name is taken already, lookups go on finding the earlier
        // bone.
        _boneIndex.emplace(std::string(name.buffer(), name.length()), _data->getBones().size());
        // Added before the remaining members are read, so that _data frees the bone if one of
        // those reads fails.
        _data->getBones().add(data);
        float length, x, y, rotation, scaleX, scaleY, shearX, shearY;
        bool skin;
        // Only length, x and y are distances and take the scale. The colour is parsed straight
        // into the bone, so a bone without a "color" member keeps the colour it was made with.
        if (!readFloat(map, "length", 0, length, _scale) || !readFloat(map, "x", 0, x, _scale) ||
            !readFloat(map, "y", 0, y, _scale) || !readFloat(map, "rotation", 0, rotation) ||
            !readFloat(map, "scaleX", 1, scaleX) || !readFloat(map, "scaleY", 1, scaleY) ||
            !readFloat(map, "shearX", 0, shearX) || !readFloat(map, "shearY", 0, shearY) ||
            !readString(map, "transform", transform) || !readBool(map, "skin", false, skin) ||
            !readColor(map, "color", data->getColor()))
            return false;
        data->setLength(length);
        data->setX(x);
        data->setY(y);
        data->setRotation(rotation);
        data->setScaleX(scaleX);
        data->setScaleY(scaleY);
        data->setShearX(shearX);
        data->setShearY(shearY);
        data->setSkinRequired(skin);
        if (transform.hasBuffer()) {
            // The position in this table is cast to TransformMode below, so the table and the enum
            // must keep the same order.
            static const char* modes[] = {"normal", "onlyTranslation", "noRotationOrReflection", "noScale",
                                          "noScaleOrReflection"};
            // Stays -1 when no word matches, so an unknown mode ends the load and does not turn
            // into a default. An absent member skips the block, and the bone keeps the mode it was
            // made with.
            int mode = -1;
            for (int i = 0; i < 5; ++i)
                if (equalsIgnoreCase(transform.buffer(), modes[i])) mode = i;
            if (mode < 0) return fail("Unknown transform mode", transform);
            data->setTransformMode(static_cast<TransformMode>(mode));
        }
    }
    return true;
}

bool JsonLoad::readSlots(const Value& root) {
    bool ok = true;
    const Value* slots = array(root, "slots", ok);
    if (!ok) return false;
    if (slots == nullptr) return true;
    for (const Value& map : slots->GetArray()) {
        if (!map.IsObject()) return fail("Slot is not an object");
        String name, boneName, dark, attachment, blend;
        if (!requireString(map, "name", name, "a slot") || !requireString(map, "bone", boneName, "a slot"))
            return false;
        // The bone is required and must have been added by readBones, as SlotData takes it by
        // reference and cannot do without one.
        BoneData* bone = findBone(boneName);
        if (bone == nullptr) return fail("Slot bone not found", boneName);
        SlotData* data = new (__FILE__, __LINE__) SlotData(static_cast<int>(_data->getSlots().size()), name, *bone);
        // As with bones, the position serves as the index, so the name is recorded before the add,
        // and the add comes before the reads that may still fail.
        _slotIndex.emplace(std::string(name.buffer(), name.length()), _data->getSlots().size());
        _data->getSlots().add(data);
        // The attachment may be a JSON null, which counts as no name. For the other members a null
        // is an error.
        if (!readColor(map, "color", data->getColor()) || !readString(map, "dark", dark) ||
            !readString(map, "attachment", attachment, true) || !readString(map, "blend", blend))
            return false;
        // The presence of this member is what marks the slot as having a dark colour. Its alpha is
        // set to 1 whatever the text says: "33000080" ends up with alpha 1 and not 128/255.
        if (dark.hasBuffer()) {
            if (!parseColor(dark, data->getDarkColor())) return false;
            data->getDarkColor().a = 1;
            data->setHasDarkColor(true);
        }
        data->setAttachmentName(attachment);
        if (blend.hasBuffer()) {
            // The position is cast to BlendMode, so this order must follow the enum, as with the
            // transform modes.
            static const char* modes[] = {"normal", "additive", "multiply", "screen"};
            int mode = -1;
            for (int i = 0; i < 4; ++i)
                if (equalsIgnoreCase(blend.buffer(), modes[i])) mode = i;
            if (mode < 0) return fail("Unknown blend mode", blend);
            data->setBlendMode(static_cast<BlendMode>(mode));
        }
    }
    return true;
}

// Appends the named bones in file order, and a name listed twice is added twice. An absent list is
// a success with nothing added, so a caller that needs bones has to check the size itself, as
// readIk does.
bool JsonLoad::readBoneList(const Value& map, const char* key, Vector<BoneData*>& bones, const char* owner) {
    bool ok = true;
    const Value* names = array(map, key, ok);
    if (!ok) return false;
    if (names == nullptr) return true;
    for (const Value& name : names->GetArray()) {
        if (!name.IsString()) return fail("Bone name is not a string in", String(owner));
        String boneName(name.GetString(), name.GetStringLength());
        // Finds only bones in the data, so readBones must have run first.
        BoneData* bone = findBone(boneName);
        if (bone == nullptr) return fail("Constraint bone not found", boneName);
        bones.add(bone);
    }
    return true;
}

bool JsonLoad::readIk(const Value& root) {
    bool ok = true;
    const Value* list = array(root, "ik", ok);
    if (!ok) return false;
    if (list == nullptr) return true;
    for (const Value& map : list->GetArray()) {
        if (!map.IsObject()) return fail("IK constraint is not an object");
        String name, targetName;
        if (!requireString(map, "name", name, "an IK constraint")) return false;
        IkConstraintData* data = new (__FILE__, __LINE__) IkConstraintData(name);
        // The data owns the constraint from here on, so the early returns below do not leak it.
        _data->getIkConstraints().add(data);
        int order;
        bool skin, bendPositive, compress, stretch, uniform;
        float mix, softness;
        // Bones are added directly to the constraint, while the other members go into locals until
        // the checks below have passed. Softness is the one distance here and takes the scale.
        if (!readInt(map, "order", 0, order) || !readBool(map, "skin", false, skin) ||
            !readBoneList(map, "bones", data->getBones(), "an IK constraint") ||
            !requireString(map, "target", targetName, "an IK constraint") || !readFloat(map, "mix", 1, mix) ||
            !readFloat(map, "softness", 0, softness, _scale) || !readBool(map, "bendPositive", true, bendPositive) ||
            !readBool(map, "compress", false, compress) || !readBool(map, "stretch", false, stretch) ||
            !readBool(map, "uniform", false, uniform))
            return false;
        // Has to come before the cast to size_t, which would turn -1 into the largest value of
        // that type.
        if (order < 0) return fail("Negative constraint order", name);
        // An absent "bones" list arrives here with size 0 and fails too.
        if (data->getBones().size() < 1 || data->getBones().size() > 2)
            return fail("IK constraint needs one or two bones", name);
        // The target of an IK or transform constraint is a bone; a path constraint names a slot
        // instead.
        BoneData* target = findBone(targetName);
        if (target == nullptr) return fail("IK target bone not found", targetName);
        data->setOrder(static_cast<size_t>(order));
        data->setSkinRequired(skin);
        data->setTarget(target);
        data->setMix(mix);
        data->setSoftness(softness);
        // The flag is stored as a sign, 1 for true and -1 for false, and is true when the file
        // leaves it out.
        data->setBendDirection(bendPositive ? 1 : -1);
        data->setCompress(compress);
        data->setStretch(stretch);
        data->setUniform(uniform);
    }
    return true;
}

bool JsonLoad::readTransform(const Value& root) {
    bool ok = true;
    const Value* list = array(root, "transform", ok);
    if (!ok) return false;
    if (list == nullptr) return true;
    for (const Value& map : list->GetArray()) {
        if (!map.IsObject()) return fail("Transform constraint is not an object");
        String name, targetName;
        if (!requireString(map, "name", name, "a transform constraint")) return false;
        TransformConstraintData* data = new (__FILE__, __LINE__) TransformConstraintData(name);
        _data->getTransformConstraints().add(data);
        int order;
        bool skin, local, relative;
        float rotation, x, y, scaleX, scaleY, shearY, rotateMix, translateMix, scaleMix, shearMix;
        // x and y are distances and take the scale; the other values do not. scaleX and scaleY
        // default to 0 and not to 1 because they are stored as offsets. The mixes default to 1.
        if (!readInt(map, "order", 0, order) || !readBool(map, "skin", false, skin) ||
            !readBoneList(map, "bones", data->getBones(), "a transform constraint") ||
            !requireString(map, "target", targetName, "a transform constraint") ||
            !readBool(map, "local", false, local) || !readBool(map, "relative", false, relative) ||
            !readFloat(map, "rotation", 0, rotation) || !readFloat(map, "x", 0, x, _scale) ||
            !readFloat(map, "y", 0, y, _scale) || !readFloat(map, "scaleX", 0, scaleX) ||
            !readFloat(map, "scaleY", 0, scaleY) || !readFloat(map, "shearY", 0, shearY) ||
            !readFloat(map, "rotateMix", 1, rotateMix) || !readFloat(map, "translateMix", 1, translateMix) ||
            !readFloat(map, "scaleMix", 1, scaleMix) || !readFloat(map, "shearMix", 1, shearMix))
            return false;
        if (order < 0) return fail("Negative constraint order", name);
        BoneData* target = findBone(targetName);
        if (target == nullptr) return fail("Transform constraint target bone not found", targetName);
        // The cast keeps the value because a negative order was refused above.
        data->setOrder(static_cast<size_t>(order));
        data->setSkinRequired(skin);
        data->setTarget(target);
        data->setLocal(local);
        data->setRelative(relative);
        data->setOffsetRotation(rotation);
        data->setOffsetX(x);
        data->setOffsetY(y);
        data->setOffsetScaleX(scaleX);
        data->setOffsetScaleY(scaleY);
        data->setOffsetShearY(shearY);
        data->setRotateMix(rotateMix);
        data->setTranslateMix(translateMix);
        data->setScaleMix(scaleMix);
        data->setShearMix(shearMix);
    }
    return true;
}

bool JsonLoad::readPath(const Value& root) {
    bool ok = true;
    const Value* list = array(root, "path", ok);
    if (!ok) return false;
    if (list == nullptr) return true;
    for (const Value& map : list->GetArray()) {
        if (!map.IsObject()) return fail("Path constraint is not an object");
        String name, targetName, positionMode, spacingMode, rotateMode;
        if (!requireString(map, "name", name, "a path constraint")) return false;
        PathConstraintData* data = new (__FILE__, __LINE__) PathConstraintData(name);
        _data->getPathConstraints().add(data);
        int order;
        bool skin;
        float rotation, position, spacing, rotateMix, translateMix;
        // position and spacing are read without the scale, because whether they are distances
        // depends on the modes, which are worked out only below.
        if (!readInt(map, "order", 0, order) || !readBool(map, "skin", false, skin) ||
            !readBoneList(map, "bones", data->getBones(), "a path constraint") ||
            !requireString(map, "target", targetName, "a path constraint") ||
            !readString(map, "positionMode", positionMode) || !readString(map, "spacingMode", spacingMode) ||
            !readString(map, "rotateMode", rotateMode) || !readFloat(map, "rotation", 0, rotation) ||
            !readFloat(map, "position", 0, position) || !readFloat(map, "spacing", 0, spacing) ||
            !readFloat(map, "rotateMix", 1, rotateMix) || !readFloat(map, "translateMix", 1, translateMix))
            return false;
        if (order < 0) return fail("Negative constraint order", name);
        int targetIndex = findSlotIndex(targetName);
        // A failed lookup gives -1, which is turned into null here before it could be cast and
        // used as a position in the vector.
        SlotData* target = targetIndex < 0 ? nullptr : _data->getSlots()[static_cast<size_t>(targetIndex)];
        if (target == nullptr) return fail("Path constraint target slot not found", targetName);
        // Positions in these three tables are cast to the matching enums further down, so each
        // table must keep the order of its enum.
        static const char* positions[] = {"fixed", "percent"};
        static const char* spacings[] = {"length", "fixed", "percent"};
        static const char* rotates[] = {"tangent", "chain", "chainScale"};
        // The values for absent modes: percent for the position, length for the spacing and
        // tangent for the rotation.
        int pm = 1, sm = 0, rm = 0;
        if (positionMode.hasBuffer()) {
            // Replaces the default before the search, so that an unknown word is reported and does
            // not pass as percent. The next two blocks work the same way.
            pm = -1;
            for (int i = 0; i < 2; ++i)
                if (equalsIgnoreCase(positionMode.buffer(), positions[i])) pm = i;
            if (pm < 0) return fail("Unknown position mode", positionMode);
        }
        if (spacingMode.hasBuffer()) {
            sm = -1;
            for (int i = 0; i < 3; ++i)
                if (equalsIgnoreCase(spacingMode.buffer(), spacings[i])) sm = i;
            if (sm < 0) return fail("Unknown spacing mode", spacingMode);
        }
        if (rotateMode.hasBuffer()) {
            rm = -1;
            for (int i = 0; i < 3; ++i)
                if (equalsIgnoreCase(rotateMode.buffer(), rotates[i])) rm = i;
            if (rm < 0) return fail("Unknown rotate mode", rotateMode);
        }
        data->setOrder(static_cast<size_t>(order));
        data->setSkinRequired(skin);
        data->setTarget(target);
        data->setPositionMode(static_cast<PositionMode>(pm));
        data->setSpacingMode(static_cast<SpacingMode>(sm));
        data->setRotateMode(static_cast<RotateMode>(rm));
        data->setOffsetRotation(rotation);
        // A percent value is a proportion and must not be scaled. At scale 0.5 a position of 40
        // becomes 20 in fixed mode and stays 40 in percent mode; the spacing follows the same rule
        // for its two distance modes.
        if (pm == PositionMode_Fixed) position *= _scale;
        if (sm == SpacingMode_Length || sm == SpacingMode_Fixed) spacing *= _scale;
        // readFloat tested both before this scaling, which can still overflow, so they are tested
        // once more.
        if (!reader::isFinite(position) || !reader::isFinite(spacing)) return fail("Number out of range", name);
        data->setPosition(position);
        data->setSpacing(spacing);
        data->setRotateMix(rotateMix);
        data->setTranslateMix(translateMix);
    }
    return true;
}

bool JsonLoad::readSkins(const Value& root) {
    // Looked up without the array helper, so that an object, the layout of older exports, gets a
    // message that tells what to do.
    Value::ConstMemberIterator it = root.FindMember("skins");
    if (it == root.MemberEnd()) return true;
    if (it->value.IsObject()) return fail("Skins are an object (Spine 3.7 or older); export for Spine 3.8");
    if (!it->value.IsArray()) return fail("Wrong value type for \"skins\", expecting an array");
    // Final at this point, because readSlots has run. Each skin gets it as its slot limit before
    // attachments are added.
    size_t slotCount = _data->getSlots().size();
    for (const Value& skinMap : it->value.GetArray()) {
        if (!skinMap.IsObject()) return fail("Skin is not an object");
        String name;
        if (!requireString(skinMap, "name", name, "a skin")) return false;
        Skin* skin = new (__FILE__, __LINE__) Skin(name);
        skin->setSlotLimit(slotCount);
        _data->getSkins().add(skin);
        // The name alone decides this. The pointer is shared with the list, which owns the skin;
        // if the name occurs twice, the last one read is kept.
        if (name.equals("default")) _data->setDefaultSkin(skin);

        if (!readBoneList(skinMap, "bones", skin->getBones(), "a skin")) return false;
        // The three lists differ only in their key and in the lookup they need, so kind picks the
        // lookup inside one loop. The names are resolved at once, which is why constraints are
        // read before skins.
        struct ConstraintList {
            const char* key;
            int kind;
        } lists[] = {{"ik", 0}, {"transform", 1}, {"path", 2}};
        for (const ConstraintList& list : lists) {
            bool ok = true;
            const Value* names = array(skinMap, list.key, ok);
            if (!ok) return false;
            if (names == nullptr) continue;
            for (const Value& n : names->GetArray()) {
                if (!n.IsString()) return fail("Constraint name is not a string in a skin");
                String constraintName(n.GetString(), n.GetStringLength());
                ConstraintData* constraint = nullptr;
                if (list.kind == 0) constraint = _data->findIkConstraint(constraintName);
                if (list.kind == 1) constraint = _data->findTransformConstraint(constraintName);
                if (list.kind == 2) constraint = _data->findPathConstraint(constraintName);
                if (constraint == nullptr) return fail("Skin constraint not found", constraintName);
                // Kept as a pointer to the common base class. The data's own constraint list stays
                // the owner and deletes the constraint.
                skin->getConstraints().add(constraint);
            }
        }

        bool ok = true;
        const Value* attachments = object(skinMap, "attachments", ok);
        if (!ok) return false;
        // Goes on with the next skin, since a skin may consist of bones and constraints only.
        if (attachments == nullptr) continue;
        // The members nest two deep: the slot's name, then the key under which the attachment is
        // stored. That key is what later lookups use, and it may differ from the attachment's own
        // name, which readAttachment takes from the "name" member.
        for (Value::ConstMemberIterator slotIt = attachments->MemberBegin(); slotIt != attachments->MemberEnd();
             ++slotIt) {
            String slotName(slotIt->name.GetString(), slotIt->name.GetStringLength());
            int slotIndex = findSlotIndex(slotName);
            if (slotIndex < 0) return fail("Skin slot not found", slotName);
            if (!slotIt->value.IsObject()) return fail("Skin slot entry is not an object", slotName);
            for (Value::ConstMemberIterator entry = slotIt->value.MemberBegin(); entry != slotIt->value.MemberEnd();
                 ++entry) {
                String key(entry->name.GetString(), entry->name.GetStringLength());
                if (!entry->value.IsObject()) return fail("Attachment is not an object", key);
                Attachment* attachment = nullptr;
                if (!readAttachment(entry->value, *skin, static_cast<size_t>(slotIndex), key, attachment)) return false;
                // Passes the attachment to the skin. readAttachment has already released it, so no
                // step that can fail may be put between the two calls.
                skin->setAttachment(static_cast<size_t>(slotIndex), key, attachment);
            }
        }
    }
    return true;
}

// verticesLength counts floats, two per vertex, and decides how the list is read: a list of just
// that length is plain x, y pairs, another length means the weighted layout. With at least one
// bone per vertex the weighted layout takes five or more numbers for a vertex, so it cannot be
// mistaken for pairs.
bool JsonLoad::readVertices(const Value& map, VertexAttachment& attachment, size_t verticesLength) {
    bool ok = true;
    const Value* list = array(map, "vertices", ok);
    if (!ok) return false;
    if (list == nullptr) return fail("Missing \"vertices\" in attachment", attachment.getName());
    size_t n = list->Size();
    // Checking each element here lets the loops below call GetDouble directly, which requires a
    // number.
    for (const Value& v : list->GetArray())
        if (!v.IsNumber()) return fail("Vertex value is not a number in", attachment.getName());
    attachment.setWorldVerticesLength(verticesLength);
    Vector<float>& vertices = attachment.getVertices();
    if (n == verticesLength) {
        vertices.ensureCapacity(n);
        for (const Value& v : list->GetArray()) {
            float f = static_cast<float>(v.GetDouble()) * _scale;
            if (!reader::isFinite(f)) return fail("Number out of range in vertices of", attachment.getName());
            vertices.add(f);
        }
        return true;
    }
    // Weighted: per vertex a bone count, then bone index, x, y, weight per bone.
    Vector<size_t>& bones = attachment.getBones();
    // The weighted data is split over two lists: bones gets each count followed by its indices,
    // and vertices gets x, y and weight per bone. For one vertex, the input 1, 0, 10, 20, 1 at
    // scale 2 gives bones 1, 0 and vertices 20, 40, 1.
    size_t boneCount = _data->getBones().size();
    size_t i = 0;
    for (size_t vertex = 0; vertex < verticesLength / 2; ++vertex) {
        if (i >= n) return fail("Vertices end early in", attachment.getName());
        int count;
        if (!toInt((*list)[static_cast<rapidjson::SizeType>(i++)], count, "a vertex bone count")) return false;
        // Each bone takes four numbers, so the count is compared with a quarter of what is left;
        // dividing avoids the overflow that a multiplication could bring. This is also what keeps
        // the reads of the inner loop inside the list. With 9 numbers left, a count of 2 passes
        // and a count of 3 fails.
        if (count < 0 || static_cast<size_t>(count) > (n - i) / 4)
            return fail("Vertex bone count past the vertices of", attachment.getName());
        bones.add(static_cast<size_t>(count));
        for (int k = 0; k < count; ++k) {
            int boneIndex;
            if (!toInt((*list)[static_cast<rapidjson::SizeType>(i++)], boneIndex, "a vertex bone index")) return false;
            if (boneIndex < 0 || static_cast<size_t>(boneIndex) >= boneCount)
                return fail("Vertex bone index past the bones in", attachment.getName());
            bones.add(static_cast<size_t>(boneIndex));
            // i advances with each read, so these three statements must stay in the order x, y,
            // weight. The weight is a proportion and is not scaled.
            float x = static_cast<float>((*list)[static_cast<rapidjson::SizeType>(i++)].GetDouble()) * _scale;
            float y = static_cast<float>((*list)[static_cast<rapidjson::SizeType>(i++)].GetDouble()) * _scale;
            float weight = static_cast<float>((*list)[static_cast<rapidjson::SizeType>(i++)].GetDouble());
            if (!reader::isFinite(x) || !reader::isFinite(y) || !reader::isFinite(weight))
                return fail("Number out of range in vertices of", attachment.getName());
            vertices.add(x);
            vertices.add(y);
            vertices.add(weight);
        }
    }
    // Numbers left over mean that the list and the vertex count disagree, so the counts and
    // indices read above may have been taken from the wrong places.
    if (i != n) return fail("Vertices do not match the vertex count of", attachment.getName());
    return true;
}

// Makes one attachment through the loader and sets out only on success. Each branch puts the
// loader's raw pointer into a unique_ptr, so a read that fails deletes the attachment, and release
// comes last. configureAttachment is called once the members are set, except for a linked mesh,
// which leaves before that.
bool JsonLoad::readAttachment(const Value& map, Skin& skin, size_t slotIndex, const String& key, Attachment*& out) {
    // The name starts as the entry's key and is replaced only if there is a "name" member.
    String name(key), type, path;
    if (!readString(map, "name", name) || !readString(map, "type", type)) return false;
    if (!readString(map, "path", path)) return false;
    // The path falls back to the name, so an entry with the key "head" and neither member is
    // requested from the loader as "head" for both.
    if (!path.hasBuffer()) path = name;
    // A missing type means a region.
    const char* kind = type.hasBuffer() ? type.buffer() : "region";

    if (equalsIgnoreCase(kind, "region")) {
        RegionAttachment* region = _loader.newRegionAttachment(skin, name, path);
        // The loader's own message is preferred because it can say why nothing was made. The fixed
        // text covers a loader that gave none.
        if (region == nullptr)
            return fail(_loader.getError().hasBuffer() ? _loader.getError().buffer()
                                                       : "Attachment loader made no region attachment");
        std::unique_ptr<RegionAttachment> owned(region);
        float x, y, scaleX, scaleY, rotation, width, height;
        if (!readFloat(map, "x", 0, x, _scale) || !readFloat(map, "y", 0, y, _scale) ||
            !readFloat(map, "scaleX", 1, scaleX) || !readFloat(map, "scaleY", 1, scaleY) ||
            !readFloat(map, "rotation", 0, rotation) || !readFloat(map, "width", 32, width, _scale) ||
            !readFloat(map, "height", 32, height, _scale) || !readColor(map, "color", region->getColor()))
            return false;
        // Both sizes must be in the file. readFloat treats absence as a success and would let its
        // default of 32 through, so this separate test is needed.
        if (map.FindMember("width") == map.MemberEnd() || map.FindMember("height") == map.MemberEnd())
            return fail("Region attachment without width and height", name);
        region->setPath(path);
        region->setX(x);
        region->setY(y);
        region->setScaleX(scaleX);
        region->setScaleY(scaleY);
        region->setRotation(rotation);
        region->setWidth(width);
        region->setHeight(height);
        // Must follow the setters, since it works from the placement and size they store.
        region->updateOffset();
        _loader.configureAttachment(region);
        out = owned.release();
        return true;
    }
    if (equalsIgnoreCase(kind, "boundingbox")) {
        BoundingBoxAttachment* box = _loader.newBoundingBoxAttachment(skin, name);
        if (box == nullptr) return fail("Attachment loader made no bounding box attachment", name);
        std::unique_ptr<BoundingBoxAttachment> owned(box);
        int vertexCount;
        if (!readInt(map, "vertexCount", 0, vertexCount)) return false;
        // Tested before the cast, which would turn a negative count into a huge one.
        if (vertexCount < 0 || static_cast<size_t>(vertexCount) > reader::MaxVertices)
            return fail("Vertex count out of range in", name);
        // readVertices wants a length in floats, so a count of 4 is passed as 8.
        if (!readVertices(map, *box, static_cast<size_t>(vertexCount) * 2) || !readColor(map, "color", box->getColor()))
            return false;
        _loader.configureAttachment(box);
        out = owned.release();
        return true;
    }
    // Both kinds make a MeshAttachment and share colour, path and size. A linked mesh then leaves
    // early, since it takes its geometry from its parent and has no UVs, vertices or triangles to
    // read here.
    if (equalsIgnoreCase(kind, "mesh") || equalsIgnoreCase(kind, "linkedmesh")) {
        MeshAttachment* mesh = _loader.newMeshAttachment(skin, name, path);
        if (mesh == nullptr)
            return fail(_loader.getError().hasBuffer() ? _loader.getError().buffer()
                                                       : "Attachment loader made no mesh attachment");
        std::unique_ptr<MeshAttachment> owned(mesh);
        mesh->setPath(path);
        float width, height;
        if (!readColor(map, "color", mesh->getColor()) || !readFloat(map, "width", 0, width, _scale) ||
            !readFloat(map, "height", 0, height, _scale))
            return false;
        mesh->setWidth(width);
        mesh->setHeight(height);
        if (equalsIgnoreCase(kind, "linkedmesh")) {
            String parent, skinName;
            bool deform;
            if (!requireString(map, "parent", parent, "a linked mesh") || !readString(map, "skin", skinName) ||
                !readBool(map, "deform", true, deform))
                return false;
            // The parent may not have been read yet, so only its name, skin and slot are noted for
            // resolveLinkedMeshes. The entry holds a plain pointer, while ownership of the mesh
            // goes out through out to the skin.
            _linkedMeshes.add(reader::LinkedMesh{mesh, skinName, slotIndex, parent, deform});
            out = owned.release();
            return true;
        }
        bool ok = true;
        const Value* uvs = array(map, "uvs", ok);
        if (!ok) return false;
        if (uvs == nullptr) return fail("Missing \"uvs\" in mesh", name);
        size_t uvCount = uvs->Size();
        // An odd count cannot form u, v pairs. The limit on the vertices keeps each vertex index
        // within the unsigned short that triangles are stored in.
        if ((uvCount & 1) != 0 || uvCount / 2 > reader::MaxVertices)
            return fail("Mesh UVs are not pairs of at most 65535 vertices in", name);
        size_t vertexCount = uvCount / 2;
        Vector<float>& regionUVs = mesh->getRegionUVs();
        for (const Value& v : uvs->GetArray()) {
            if (!v.IsNumber()) return fail("Mesh UV is not a number in", name);
            float f = static_cast<float>(v.GetDouble());
            if (!reader::isFinite(f)) return fail("Number out of range in UVs of", name);
            regionUVs.add(f);
        }
        // The UV count doubles as the vertices length, because both hold two floats per vertex. A
        // mesh with 8 UV numbers has 4 vertices, and a vertices list of 8 numbers is then read as
        // unweighted.
        if (!readVertices(map, *mesh, uvCount)) return false;
        const Value* triangles = array(map, "triangles", ok);
        if (!ok) return false;
        if (triangles == nullptr) return fail("Missing \"triangles\" in mesh", name);
        if (triangles->Size() % 3 != 0) return fail("Mesh triangles are not index triples in", name);
        for (const Value& t : triangles->GetArray()) {
            int index;
            if (!toInt(t, index, "a triangle index")) return false;
            // The index must name one of the mesh's vertices. As their number is limited above,
            // the narrowing cast that follows keeps the value.
            if (index < 0 || static_cast<size_t>(index) >= vertexCount)
                return fail("Triangle index past the vertices in", name);
            mesh->getTriangles().add(static_cast<unsigned short>(index));
        }
        int hull;
        if (!readInt(map, "hull", 0, hull)) return false;
        if (hull < 0 || static_cast<size_t>(hull) > vertexCount) return fail("Mesh hull past the vertices in", name);
        // The file counts vertices and the attachment counts floats: a hull of 4 is stored as 8.
        mesh->setHullLength(hull * 2);
        const Value* edges = array(map, "edges", ok);
        if (!ok) return false;
        // Edges are optional, unlike the UVs, vertices and triangles above.
        if (edges != nullptr) {
            for (const Value& e : edges->GetArray()) {
                int index;
                if (!toInt(e, index, "an edge index")) return false;
                // The limit is the range of unsigned short, the type in which edges are stored.
                if (index < 0 || index > 65535) return fail("Mesh edge index out of range in", name);
                mesh->getEdges().add(static_cast<unsigned short>(index));
            }
        }
        // Works from the region UVs, so it has to stay after the loop that fills them.
        mesh->updateUVs();
        _loader.configureAttachment(mesh);
        out = owned.release();
        return true;
    }
    if (equalsIgnoreCase(kind, "path")) {
        PathAttachment* pathAttachment = _loader.newPathAttachment(skin, name);
        if (pathAttachment == nullptr) return fail("Attachment loader made no path attachment", name);
        std::unique_ptr<PathAttachment> owned(pathAttachment);
        bool closed, constantSpeed;
        int vertexCount;
        if (!readBool(map, "closed", false, closed) || !readBool(map, "constantSpeed", true, constantSpeed) ||
            !readInt(map, "vertexCount", 0, vertexCount))
            return false;
        if (vertexCount < 0 || static_cast<size_t>(vertexCount) > reader::MaxVertices)
            return fail("Vertex count out of range in", name);
        pathAttachment->setClosed(closed);
        pathAttachment->setConstantSpeed(constantSpeed);
        if (!readVertices(map, *pathAttachment, static_cast<size_t>(vertexCount) * 2)) return false;
        bool ok = true;
        const Value* lengths = array(map, "lengths", ok);
        if (!ok) return false;
        size_t expected = static_cast<size_t>(vertexCount) / 3;
        // One length is expected for every three vertices, so 6 vertices need 2 lengths. An absent
        // list counts as none, which fits only a path of fewer than three vertices.
        if ((lengths == nullptr ? 0 : lengths->Size()) != expected)
            return fail("Path lengths do not match its vertices in", name);
        if (lengths != nullptr) {
            for (const Value& l : lengths->GetArray()) {
                if (!l.IsNumber()) return fail("Path length is not a number in", name);
                // The lengths are distances along the path, so they take the same scale as its
                // vertices; otherwise the two would not agree.
                float f = static_cast<float>(l.GetDouble()) * _scale;
                if (!reader::isFinite(f)) return fail("Number out of range in lengths of", name);
                pathAttachment->getLengths().add(f);
            }
        }
        if (!readColor(map, "color", pathAttachment->getColor())) return false;
        _loader.configureAttachment(pathAttachment);
        out = owned.release();
        return true;
    }
    if (equalsIgnoreCase(kind, "point")) {
        PointAttachment* point = _loader.newPointAttachment(skin, name);
        if (point == nullptr) return fail("Attachment loader made no point attachment", name);
        std::unique_ptr<PointAttachment> owned(point);
        float x, y, rotation;
        // The position takes the scale, the rotation does not.
        if (!readFloat(map, "x", 0, x, _scale) || !readFloat(map, "y", 0, y, _scale) ||
            !readFloat(map, "rotation", 0, rotation) || !readColor(map, "color", point->getColor()))
            return false;
        point->setX(x);
        point->setY(y);
        point->setRotation(rotation);
        _loader.configureAttachment(point);
        out = owned.release();
        return true;
    }
    if (equalsIgnoreCase(kind, "clipping")) {
        ClippingAttachment* clip = _loader.newClippingAttachment(skin, name);
        if (clip == nullptr) return fail("Attachment loader made no clipping attachment", name);
        std::unique_ptr<ClippingAttachment> owned(clip);
        String end;
        int vertexCount;
        if (!readString(map, "end", end) || !readInt(map, "vertexCount", 0, vertexCount)) return false;
        // The end slot is optional, and without it the attachment keeps the value it was made
        // with. A name that is given must match a slot, and the clip gets a pointer to the
        // SlotData, which the data goes on owning.
        if (end.hasBuffer()) {
            int endIndex = findSlotIndex(end);
            SlotData* slot = endIndex < 0 ? nullptr : _data->getSlots()[static_cast<size_t>(endIndex)];
            if (slot == nullptr) return fail("Clipping end slot not found", end);
            clip->setEndSlot(slot);
        }
        if (vertexCount < 0 || static_cast<size_t>(vertexCount) > reader::MaxVertices)
            return fail("Vertex count out of range in", name);
        if (!readVertices(map, *clip, static_cast<size_t>(vertexCount) * 2) ||
            !readColor(map, "color", clip->getColor()))
            return false;
        _loader.configureAttachment(clip);
        out = owned.release();
        return true;
    }
    // An unknown type ends the whole load; the attachment is not skipped.
    return fail("Unknown attachment type", type);
}

bool JsonLoad::readEvents(const Value& root) {
    bool ok = true;
    const Value* events = object(root, "events", ok);
    if (!ok) return false;
    if (events == nullptr) return true;
    // Events are members of an object, so the member's name is the event's name.
    for (Value::ConstMemberIterator it = events->MemberBegin(); it != events->MemberEnd(); ++it) {
        String name(it->name.GetString(), it->name.GetStringLength());
        if (!it->value.IsObject()) return fail("Event is not an object", name);
        const Value& map = it->value;
        EventData* data = new (__FILE__, __LINE__) EventData(name);
        _data->getEvents().add(data);
        int intValue;
        // volume and balance get their values here because they are read only for an event with
        // audio. Without audio they stay 1 and 0, and such members in the file are ignored.
        float floatValue, volume = 1, balance = 0;
        String stringValue(""), audio;
        if (!readInt(map, "int", 0, intValue) || !readFloat(map, "float", 0, floatValue) ||
            !readString(map, "string", stringValue) || !readString(map, "audio", audio))
            return false;
        if (audio.hasBuffer() && (!readFloat(map, "volume", 1, volume) || !readFloat(map, "balance", 0, balance)))
            return false;
        data->setIntValue(intValue);
        data->setFloatValue(floatValue);
        data->setStringValue(stringValue);
        data->setAudioPath(audio);
        data->setVolume(volume);
        data->setBalance(balance);
    }
    return true;
}

// Makes one animation per member, named after it. This section is read last, since timelines refer
// to slots, bones, constraints, skins with their attachments, and events.
bool JsonLoad::readAnimations(const Value& root) {
    bool ok = true;
    const Value* animations = object(root, "animations", ok);
    if (!ok) return false;
    if (animations == nullptr) return true;
    for (Value::ConstMemberIterator it = animations->MemberBegin(); it != animations->MemberEnd(); ++it) {
        String name(it->name.GetString(), it->name.GetStringLength());
        if (!it->value.IsObject()) return fail("Animation is not an object", name);
        if (!readAnimation(it->value, name)) return false;
    }
    return true;
}

// Sets the curve of one frame. An absent "curve" is a success and leaves the frame as the timeline
// was made. The only word accepted is "stepped", and a number is taken as the first of four
// control values.
bool JsonLoad::readCurve(const Value& key, CurveTimeline& timeline, size_t frameIndex) {
    Value::ConstMemberIterator it = key.FindMember("curve");
    if (it == key.MemberEnd()) return true;
    const Value& curve = it->value;
    if (curve.IsString()) {
        if (std::strcmp(curve.GetString(), "stepped") != 0) return fail("Unknown curve", String(curve.GetString()));
        timeline.setStepped(frameIndex);
        return true;
    }
    if (!curve.IsNumber()) return fail("Curve is not \"stepped\" or a number (an export for another version?)");
    // The number under "curve" is cx1, and c2, c3 and c4 supply the others with the defaults 0, 1
    // and 1. A key that has only a curve of 0.25 thus calls setCurve with 0.25, 0, 1, 1.
    float cx1 = static_cast<float>(curve.GetDouble()), cy1, cx2, cy2;
    if (!reader::isFinite(cx1)) return fail("Number out of range in a curve");
    if (!readFloat(key, "c2", 0, cy1) || !readFloat(key, "c3", 1, cx2) || !readFloat(key, "c4", 1, cy2)) return false;
    timeline.setCurve(frameIndex, cx1, cy1, cx2, cy2);
    return true;
}

// Turns each section of the map into timelines, collects them in one list and builds the Animation
// from it at the end. Absent sections are passed over. Each timeline joins the list before its
// keys are read, so an early return deletes it with the others. duration starts at 0 and ends as
// the largest key time of all sections.
bool JsonLoad::readAnimation(const Value& map, const String& name) {
    TimelineList timelines;
    float duration = 0;
    bool ok = true;

    // Slot timelines.
    const Value* slots = object(map, "slots", ok);
    if (!ok) return false;
    if (slots != nullptr) {
        for (Value::ConstMemberIterator slotIt = slots->MemberBegin(); slotIt != slots->MemberEnd(); ++slotIt) {
            String slotName(slotIt->name.GetString(), slotIt->name.GetStringLength());
            // Slot timelines keep the slot's position in the data's list and not a pointer.
            int slotIndex = findSlotIndex(slotName);
            if (slotIndex < 0) return fail("Animation slot not found", slotName);
            if (!slotIt->value.IsObject()) return fail("Animation slot entry is not an object", slotName);
            for (Value::ConstMemberIterator tl = slotIt->value.MemberBegin(); tl != slotIt->value.MemberEnd(); ++tl) {
                String timelineName(tl->name.GetString(), tl->name.GetStringLength());
                if (!tl->value.IsArray()) return fail("Timeline is not an array", timelineName);
                const Value& keys = tl->value;
                size_t frameCount = keys.Size();
                // A timeline without keys is passed over before its name is looked at, so no
                // timeline is made with zero frames.
                if (frameCount == 0) continue;
                if (timelineName.equals("attachment")) {
                    AttachmentTimeline* timeline = new (__FILE__, __LINE__) AttachmentTimeline(frameCount);
                    timelines.items.add(timeline);
                    timeline->setSlotIndex(static_cast<size_t>(slotIndex));
                    for (size_t i = 0; i < frameCount; ++i) {
                        const Value& key = keys[static_cast<rapidjson::SizeType>(i)];
                        float time;
                        String attachmentName;
                        // A name that is absent or null leaves attachmentName unset, and the frame
                        // is stored with it that way.
                        if (!keyTime(key, time, duration) || !readString(key, "name", attachmentName, true))
                            return false;
                        timeline->setFrame(static_cast<int>(i), time, attachmentName);
                    }
                } else if (timelineName.equals("color")) {
                    ColorTimeline* timeline = new (__FILE__, __LINE__) ColorTimeline(frameCount);
                    timelines.items.add(timeline);
                    timeline->setSlotIndex(slotIndex);
                    for (size_t i = 0; i < frameCount; ++i) {
                        const Value& key = keys[static_cast<rapidjson::SizeType>(i)];
                        float time;
                        // Declared inside the loop, so a key without a colour gets opaque white
                        // and not the colour of the key before it.
                        Color color(1, 1, 1, 1);
                        if (!keyTime(key, time, duration) || !readColor(key, "color", color) ||
                            !readCurve(key, *timeline, i))
                            return false;
                        timeline->setFrame(static_cast<int>(i), time, color.r, color.g, color.b, color.a);
                    }
                } else if (timelineName.equals("twoColor")) {
                    TwoColorTimeline* timeline = new (__FILE__, __LINE__) TwoColorTimeline(frameCount);
                    timelines.items.add(timeline);
                    timeline->setSlotIndex(slotIndex);
                    for (size_t i = 0; i < frameCount; ++i) {
                        const Value& key = keys[static_cast<rapidjson::SizeType>(i)];
                        float time;
                        // Both start afresh for each key. The alpha of the dark colour may be
                        // given in the file but is not passed on, as the frame takes only its r, g
                        // and b.
                        Color light(1, 1, 1, 1), dark(0, 0, 0, 1);
                        if (!keyTime(key, time, duration) || !readColor(key, "light", light) ||
                            !readColor(key, "dark", dark) || !readCurve(key, *timeline, i))
                            return false;
                        timeline->setFrame(static_cast<int>(i), time, light.r, light.g, light.b, light.a, dark.r,
                                           dark.g, dark.b);
                    }
                } else {
                    return fail("Unknown slot timeline", timelineName);
                }
            }
        }
    }

    // Bone timelines.
    const Value* bones = object(map, "bones", ok);
    if (!ok) return false;
    if (bones != nullptr) {
        for (Value::ConstMemberIterator boneIt = bones->MemberBegin(); boneIt != bones->MemberEnd(); ++boneIt) {
            String boneName(boneIt->name.GetString(), boneIt->name.GetStringLength());
            // Gives the position, because bone timelines address their bone by index. As with
            // slots, the first of equal names is found.
            int boneIndex = _data->findBoneIndex(boneName);
            if (boneIndex < 0) return fail("Animation bone not found", boneName);
            if (!boneIt->value.IsObject()) return fail("Animation bone entry is not an object", boneName);
            for (Value::ConstMemberIterator tl = boneIt->value.MemberBegin(); tl != boneIt->value.MemberEnd(); ++tl) {
                String timelineName(tl->name.GetString(), tl->name.GetStringLength());
                if (!tl->value.IsArray()) return fail("Timeline is not an array", timelineName);
                const Value& keys = tl->value;
                size_t frameCount = keys.Size();
                if (frameCount == 0) continue;
                if (timelineName.equals("rotate")) {
                    RotateTimeline* timeline = new (__FILE__, __LINE__) RotateTimeline(frameCount);
                    timelines.items.add(timeline);
                    timeline->setBoneIndex(boneIndex);
                    for (size_t i = 0; i < frameCount; ++i) {
                        const Value& key = keys[static_cast<rapidjson::SizeType>(i)];
                        float time, angle;
                        // The angle is kept as it stands in the file, without the scale.
                        if (!keyTime(key, time, duration) || !readFloat(key, "angle", 0, angle) ||
                            !readCurve(key, *timeline, i))
                            return false;
                        timeline->setFrame(static_cast<int>(i), time, angle);
                    }
                } else if (timelineName.equals("translate") || timelineName.equals("scale") ||
                           timelineName.equals("shear")) {
                    TranslateTimeline* timeline;
                    // The three kinds share the loop below through the base class pointer and
                    // differ in class, default and scale. A missing scale value means 1, a missing
                    // translation or shear 0, and only translations are distances. At _scale 0.5 a
                    // translate x of 10 is stored as 5, while a scale x of 10 stays 10.
                    float scale = 1, def = 0;
                    if (timelineName.equals("scale")) {
                        timeline = new (__FILE__, __LINE__) ScaleTimeline(frameCount);
                        def = 1;
                    } else if (timelineName.equals("shear")) {
                        timeline = new (__FILE__, __LINE__) ShearTimeline(frameCount);
                    } else {
                        timeline = new (__FILE__, __LINE__) TranslateTimeline(frameCount);
                        scale = _scale;
                    }
                    timelines.items.add(timeline);
                    timeline->setBoneIndex(boneIndex);
                    for (size_t i = 0; i < frameCount; ++i) {
                        const Value& key = keys[static_cast<rapidjson::SizeType>(i)];
                        float time, x, y;
                        if (!keyTime(key, time, duration) || !readFloat(key, "x", def, x, scale) ||
                            !readFloat(key, "y", def, y, scale) || !readCurve(key, *timeline, i))
                            return false;
                        timeline->setFrame(static_cast<int>(i), time, x, y);
                    }
                } else {
                    return fail("Unknown bone timeline", timelineName);
                }
            }
        }
    }

    // IK constraint timelines.
    const Value* ik = object(map, "ik", ok);
    if (!ok) return false;
    if (ik != nullptr) {
        for (Value::ConstMemberIterator it = ik->MemberBegin(); it != ik->MemberEnd(); ++it) {
            String constraintName(it->name.GetString(), it->name.GetStringLength());
            // Constraints are found in the data by name, so the animation can only refer to those
            // that readIk has added.
            IkConstraintData* constraint = _data->findIkConstraint(constraintName);
            if (constraint == nullptr) return fail("Animation IK constraint not found", constraintName);
            if (!it->value.IsArray()) return fail("Timeline is not an array", constraintName);
            size_t frameCount = it->value.Size();
            if (frameCount == 0) continue;
            IkConstraintTimeline* timeline = new (__FILE__, __LINE__) IkConstraintTimeline(frameCount);
            timelines.items.add(timeline);
            // The timeline stores the constraint's position in the data's list, so that list must
            // not be reordered afterwards.
            timeline->setIkConstraintIndex(_data->getIkConstraints().indexOf(constraint));
            for (size_t i = 0; i < frameCount; ++i) {
                const Value& key = it->value[static_cast<rapidjson::SizeType>(i)];
                float time, mix, softness;
                bool bendPositive, compress, stretch;
                // Missing members take the same fixed defaults as in readIk, not the values set on
                // this constraint. Softness takes the scale here too, so that keys and setup are
                // in the same units.
                if (!keyTime(key, time, duration) || !readFloat(key, "mix", 1, mix) ||
                    !readFloat(key, "softness", 0, softness, _scale) ||
                    !readBool(key, "bendPositive", true, bendPositive) || !readBool(key, "compress", false, compress) ||
                    !readBool(key, "stretch", false, stretch) || !readCurve(key, *timeline, i))
                    return false;
                timeline->setFrame(static_cast<int>(i), time, mix, softness, bendPositive ? 1 : -1, compress, stretch);
            }
        }
    }

    // Transform constraint timelines.
    const Value* transform = object(map, "transform", ok);
    if (!ok) return false;
    if (transform != nullptr) {
        for (Value::ConstMemberIterator it = transform->MemberBegin(); it != transform->MemberEnd(); ++it) {
            String constraintName(it->name.GetString(), it->name.GetStringLength());
            TransformConstraintData* constraint = _data->findTransformConstraint(constraintName);
            if (constraint == nullptr) return fail("Animation transform constraint not found", constraintName);
            if (!it->value.IsArray()) return fail("Timeline is not an array", constraintName);
            size_t frameCount = it->value.Size();
            if (frameCount == 0) continue;
            TransformConstraintTimeline* timeline = new (__FILE__, __LINE__) TransformConstraintTimeline(frameCount);
            timelines.items.add(timeline);
            timeline->setTransformConstraintIndex(_data->getTransformConstraints().indexOf(constraint));
            for (size_t i = 0; i < frameCount; ++i) {
                const Value& key = it->value[static_cast<rapidjson::SizeType>(i)];
                float time, rotate, translate, scale, shear;
                // Missing mixes count as 1, as in readTransform, whatever the constraint itself
                // was set to.
                if (!keyTime(key, time, duration) || !readFloat(key, "rotateMix", 1, rotate) ||
                    !readFloat(key, "translateMix", 1, translate) || !readFloat(key, "scaleMix", 1, scale) ||
                    !readFloat(key, "shearMix", 1, shear) || !readCurve(key, *timeline, i))
                    return false;
                timeline->setFrame(i, time, rotate, translate, scale, shear);
            }
        }
    }

    // Path constraint timelines.
    const Value* paths = object(map, "path", ok);
    if (!ok) return false;
    // "path" comes first and "paths" is looked at only when it is absent, so the two are not
    // merged if a file has both.
    if (paths == nullptr) {
        paths = object(map, "paths", ok);
        if (!ok) return false;
    }
    if (paths != nullptr) {
        for (Value::ConstMemberIterator it = paths->MemberBegin(); it != paths->MemberEnd(); ++it) {
            String constraintName(it->name.GetString(), it->name.GetStringLength());
            int index = _data->findPathConstraintIndex(constraintName);
            if (index < 0) return fail("Animation path constraint not found", constraintName);
            // The constraint itself is needed too, since its modes decide whether the values below
            // are distances.
            PathConstraintData* constraint = _data->getPathConstraints()[static_cast<size_t>(index)];
            if (!it->value.IsObject()) return fail("Animation path entry is not an object", constraintName);
            for (Value::ConstMemberIterator tl = it->value.MemberBegin(); tl != it->value.MemberEnd(); ++tl) {
                String timelineName(tl->name.GetString(), tl->name.GetStringLength());
                if (!tl->value.IsArray()) return fail("Timeline is not an array", timelineName);
                const Value& keys = tl->value;
                size_t frameCount = keys.Size();
                if (frameCount == 0) continue;
                if (timelineName.equals("position") || timelineName.equals("spacing")) {
                    // A spacing timeline is handled through a pointer to the position timeline, as
                    // both store one value per key and so can share the loop.
                    PathConstraintPositionTimeline* timeline;
                    float scale = 1;
                    if (timelineName.equals("spacing")) {
                        timeline = new (__FILE__, __LINE__) PathConstraintSpacingTimeline(frameCount);
                        // Follows the same rule as readPath, so that animated values are in the
                        // units of the setup values. With the percent mode the scale stays 1.
                        if (constraint->getSpacingMode() == SpacingMode_Length ||
                            constraint->getSpacingMode() == SpacingMode_Fixed)
                            scale = _scale;
                    } else {
                        timeline = new (__FILE__, __LINE__) PathConstraintPositionTimeline(frameCount);
                        if (constraint->getPositionMode() == PositionMode_Fixed) scale = _scale;
                    }
                    timelines.items.add(timeline);
                    timeline->setPathConstraintIndex(index);
                    for (size_t i = 0; i < frameCount; ++i) {
                        const Value& key = keys[static_cast<rapidjson::SizeType>(i)];
                        float time, value;
                        // The member that holds the value has the timeline's own name: a "spacing"
                        // timeline reads "spacing" from its keys.
                        if (!keyTime(key, time, duration) || !readFloat(key, timelineName.buffer(), 0, value, scale) ||
                            !readCurve(key, *timeline, i))
                            return false;
                        timeline->setFrame(static_cast<int>(i), time, value);
                    }
                } else if (timelineName.equals("mix")) {
                    PathConstraintMixTimeline* timeline =
                        new (__FILE__, __LINE__) PathConstraintMixTimeline(frameCount);
                    timelines.items.add(timeline);
                    timeline->setPathConstraintIndex(index);
                    for (size_t i = 0; i < frameCount; ++i) {
                        const Value& key = keys[static_cast<rapidjson::SizeType>(i)];
                        float time, rotate, translate;
                        // Neither mix is a distance, so both are read without the scale.
                        if (!keyTime(key, time, duration) || !readFloat(key, "rotateMix", 1, rotate) ||
                            !readFloat(key, "translateMix", 1, translate) || !readCurve(key, *timeline, i))
                            return false;
                        timeline->setFrame(static_cast<int>(i), time, rotate, translate);
                    }
                } else {
                    return fail("Unknown path constraint timeline", timelineName);
                }
            }
        }
    }

    // Deform timelines.
    const Value* deform = object(map, "deform", ok);
    if (!ok) return false;
    if (deform != nullptr) {
        // Deform entries nest three deep: skin, slot and then the attachment's key in that skin.
        for (Value::ConstMemberIterator skinIt = deform->MemberBegin(); skinIt != deform->MemberEnd(); ++skinIt) {
            String skinName(skinIt->name.GetString(), skinIt->name.GetStringLength());
            Skin* skin = _data->findSkin(skinName);
            if (skin == nullptr) return fail("Deform skin not found", skinName);
            if (!skinIt->value.IsObject()) return fail("Deform skin entry is not an object", skinName);
            for (Value::ConstMemberIterator slotIt = skinIt->value.MemberBegin(); slotIt != skinIt->value.MemberEnd();
                 ++slotIt) {
                String slotName(slotIt->name.GetString(), slotIt->name.GetStringLength());
                int slotIndex = findSlotIndex(slotName);
                if (slotIndex < 0) return fail("Deform slot not found", slotName);
                if (!slotIt->value.IsObject()) return fail("Deform slot entry is not an object", slotName);
                for (Value::ConstMemberIterator tl = slotIt->value.MemberBegin(); tl != slotIt->value.MemberEnd();
                     ++tl) {
                    String attachmentName(tl->name.GetString(), tl->name.GetStringLength());
                    // The lookup goes by the key under which readSkins stored the attachment. The
                    // cast gives null for a missing attachment and also for one without vertices,
                    // such as a region, so both end in the error below.
                    VertexAttachment* attachment = dynamic_cast<VertexAttachment*>(
                        skin->getAttachment(static_cast<size_t>(slotIndex), attachmentName));
                    if (attachment == nullptr) return fail("Deform attachment not found", attachmentName);
                    if (!tl->value.IsArray()) return fail("Timeline is not an array", attachmentName);
                    const Value& keys = tl->value;
                    size_t frameCount = keys.Size();
                    if (frameCount == 0) continue;
                    bool weighted = attachment->getBones().size() > 0;
                    Vector<float>& setup = attachment->getVertices();
                    // A weighted setup holds x, y and weight per bone while a deform has only x
                    // and y, so 12 setup floats give a deform length of 8. Unweighted vertices are
                    // pairs already and the lengths are equal.
                    size_t deformLength = weighted ? setup.size() / 3 * 2 : setup.size();
                    DeformTimeline* timeline = new (__FILE__, __LINE__) DeformTimeline(frameCount);
                    timelines.items.add(timeline);
                    timeline->setSlotIndex(slotIndex);
                    // The timeline refers to the skin's attachment without owning it, so the
                    // animation must not outlive the skin. SkeletonData's destructor deletes
                    // animations first for this reason.
                    timeline->setAttachment(attachment);
                    Vector<float> frame;
                    for (size_t i = 0; i < frameCount; ++i) {
                        const Value& key = keys[static_cast<rapidjson::SizeType>(i)];
                        float time;
                        if (!keyTime(key, time, duration)) return false;
                        const Value* vertices = array(key, "vertices", ok);
                        if (!ok) return false;
                        // The buffer is shared by all keys of the timeline, so the values of the
                        // key before are dropped here.
                        frame.clear();
                        // A key without vertices means no deformation. Weighted frames hold
                        // offsets, so that is all zeros; unweighted frames hold whole positions,
                        // so it is a copy of the setup vertices.
                        if (vertices == nullptr) {
                            if (weighted) {
                                frame.setSize(deformLength, 0);
                            } else {
                                frame = setup;
                            }
                        } else {
                            // Filled with zeros because the key lists only one run of values,
                            // beginning at "offset"; what lies outside the run stays undeformed.
                            frame.setSize(deformLength, 0);
                            int start;
                            if (!readInt(key, "offset", 0, start)) return false;
                            // The size is compared first, so the subtraction cannot wrap below
                            // zero. With a deform length of 8, offset 6 and 2 values pass and fill
                            // places 6 and 7, while 3 values fail because 6 is more than 5.
                            if (start < 0 || vertices->Size() > deformLength ||
                                static_cast<size_t>(start) > deformLength - vertices->Size())
                                return fail("Deform key past the vertices of", attachmentName);
                            for (size_t v = 0; v < vertices->Size(); ++v) {
                                const Value& value = (*vertices)[static_cast<rapidjson::SizeType>(v)];
                                if (!value.IsNumber()) return fail("Deform value is not a number in", attachmentName);
                                float f = static_cast<float>(value.GetDouble()) * _scale;
                                if (!reader::isFinite(f))
                                    return fail("Number out of range in deform of", attachmentName);
                                frame[static_cast<size_t>(start) + v] = f;
                            }
                            // Turns offsets into whole positions: a setup value of 10 with an
                            // offset of 3 is stored as 13. Both are scaled already, so the sum
                            // needs no further scaling.
                            if (!weighted)
                                for (size_t v = 0; v < deformLength; ++v) frame[v] += setup[v];
                        }
                        if (!readCurve(key, *timeline, i)) return false;
                        timeline->setFrame(static_cast<int>(i), time, frame);
                    }
                }
            }
        }
    }

    // Draw order timeline.
    Value::ConstMemberIterator drawOrderIt = map.FindMember("drawOrder");
    // Both spellings are accepted; the second is tried only when the first is absent.
    if (drawOrderIt == map.MemberEnd()) drawOrderIt = map.FindMember("draworder");
    if (drawOrderIt != map.MemberEnd()) {
        if (!drawOrderIt->value.IsArray()) return fail("Draw order timeline is not an array", name);
        const Value& keys = drawOrderIt->value;
        size_t frameCount = keys.Size();
        if (frameCount > 0) {
            DrawOrderTimeline* timeline = new (__FILE__, __LINE__) DrawOrderTimeline(frameCount);
            timelines.items.add(timeline);
            size_t slotCount = _data->getSlots().size();
            // Shared by all keys to spare allocations; each key clears what it uses before filling
            // it.
            Vector<int> order, slotIndices, offsetValues;
            for (size_t i = 0; i < frameCount; ++i) {
                const Value& key = keys[static_cast<rapidjson::SizeType>(i)];
                float time;
                if (!keyTime(key, time, duration)) return false;
                const Value* offsets = array(key, "offsets", ok);
                if (!ok) return false;
                // Stays empty when the key has no offsets, and the frame is then given the empty
                // list and not a written-out order.
                order.clear();
                if (offsets != nullptr) {
                    slotIndices.clear();
                    offsetValues.clear();
                    for (const Value& entry : offsets->GetArray()) {
                        if (!entry.IsObject()) return fail("Draw order offset is not an object", name);
                        String slotName;
                        int offset;
                        if (!requireString(entry, "slot", slotName, "a draw order offset") ||
                            !readInt(entry, "offset", 0, offset))
                            return false;
                        int slotIndex = findSlotIndex(slotName);
                        if (slotIndex < 0) return fail("Draw order slot not found", slotName);
                        // The two lists run in parallel: a slot and its offset stand at the same
                        // position in both.
                        slotIndices.add(slotIndex);
                        offsetValues.add(offset);
                    }
                    // Expands the listed offsets into an order for all slotCount slots. Offsets
                    // that do not amount to a permutation make it return false, which ends the
                    // load.
                    if (!reader::buildDrawOrder(slotCount, slotIndices, offsetValues, order))
                        return fail("Draw order offsets are not a permutation of the slots in", name);
                }
                timeline->setFrame(i, time, order);
            }
        }
    }

    // Event timeline.
    const Value* events = array(map, "events", ok);
    if (!ok) return false;
    // An empty list makes no timeline, as in the other sections.
    if (events != nullptr && events->Size() > 0) {
        size_t frameCount = events->Size();
        EventTimeline* timeline = new (__FILE__, __LINE__) EventTimeline(frameCount);
        timelines.items.add(timeline);
        for (size_t i = 0; i < frameCount; ++i) {
            const Value& key = (*events)[static_cast<rapidjson::SizeType>(i)];
            float time;
            String eventName;
            if (!keyTime(key, time, duration) || !requireString(key, "name", eventName, "an event key")) return false;
            // The key must name an event that readEvents has added. That EventData also supplies
            // the defaults for members the key leaves out.
            EventData* eventData = _data->findEvent(eventName);
            if (eventData == nullptr) return fail("Event not found", eventName);
            // Held by a unique_ptr because the reads below may still fail; release hands the event
            // to the timeline as the last step.
            std::unique_ptr<Event> event(new (__FILE__, __LINE__) Event(time, *eventData));
            int intValue;
            float floatValue, volume = eventData->getVolume(), balance = eventData->getBalance();
            String stringValue(eventData->getStringValue());
            // An absent int, float or string takes the event's own value: for an event with int 5,
            // a key without "int" gives 5 and a key with int 7 gives 7.
            if (!readInt(key, "int", eventData->getIntValue(), intValue) ||
                !readFloat(key, "float", eventData->getFloatValue(), floatValue) ||
                !readString(key, "string", stringValue))
                return false;
            if (eventData->getAudioPath().hasBuffer() &&
                (!readFloat(key, "volume", 1, volume) || !readFloat(key, "balance", 0, balance)))
                return false;
            event->setIntValue(intValue);
            event->setFloatValue(floatValue);
            event->setStringValue(stringValue);
            event->setVolume(volume);
            event->setBalance(balance);
            timeline->setFrame(i, event.release());
        }
    }

    Animation* animation = new (__FILE__, __LINE__) Animation(name, timelines.items, duration);
    // The Animation has the timelines now. Without this clear, the list's destructor would delete
    // them when the function returns and leave the animation with freed pointers.
    timelines.items.clear();
    // Names are not compared with those of earlier animations; findAnimation returns the first of
    // equal names.
    _data->getAnimations().add(animation);
    return true;
}

} // namespace

// Loads the whole file into memory and passes the text on with its length, so no terminator is
// needed. The buffer is freed whether the load worked or not.
SkeletonData* SkeletonJson::readSkeletonDataFile(const String& path) {
    int length = 0;
    char* json = readFile(path, length);
    if (json == nullptr) return nullptr;
    SkeletonData* data = readSkeletonData(json, static_cast<size_t>(length));
    // The buffer goes back through the extension's own free, and not through delete, once the load
    // no longer reads from it.
    SpineExtension::free(json, __FILE__, __LINE__);
    return data;
}

// Needs text that ends in a zero character. A null is passed on with length 0, because strlen must
// not be called on it, and the overload below reports the error.
SkeletonData* SkeletonJson::readSkeletonData(const char* json) {
    return readSkeletonData(json, json != nullptr ? std::strlen(json) : 0);
}

// Returns data that the caller must delete, or null with the reason in _error.
SkeletonData* SkeletonJson::readSkeletonData(const char* json, size_t length) {
    // Clears the message of an earlier call. JsonLoad writes to this same string and keeps the
    // first message it finds, so an old one would hide the new.
    _error = String();
    if (_attachmentLoader == nullptr) {
        _error = "No attachment loader";
        return nullptr;
    }
    if (json == nullptr) {
        _error = "No skeleton JSON";
        return nullptr;
    }
    // The iterative parser keeps deep nesting off the stack.
    rapidjson::Document document;
    document.Parse<rapidjson::kParseIterativeFlag>(json, length);
    if (document.HasParseError()) {
        _error = "Invalid skeleton JSON: ";
        _error.append(rapidjson::GetParseError_En(document.GetParseError()));
        _error.append(" at offset ");
        // The offset counts from the start of the text, which helps to find the spot in a file
        // that may be a single long line.
        _error.append(static_cast<long long>(document.GetErrorOffset()));
        return nullptr;
    }
    // Lives only for this call, so when run fails, the partly built data is freed as load goes out
    // of scope. The document has to stay alive until run returns, because the values it walks
    // belong to it.
    JsonLoad load(*_attachmentLoader, _scale, _error);
    SkeletonData* data = load.run(document);
    // Makes sure that a null result comes with a message, even if the step that failed left none.
    if (data == nullptr && _error.isEmpty()) _error = "Invalid skeleton JSON";
    return data;
}

} // namespace spine
