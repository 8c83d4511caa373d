/*
 * Turns DragonBones JSON into skeleton and atlas records. The armature walk resolves names to
 * objects as it goes and appends numbers to six growing arrays; _afterArmatures packs these into
 * one block owned by the result, and _checkAndIndex then checks it. Within an armature the order
 * is fixed by the lookups: bones, constraints, slots, skins, shared meshes, animations, default
 * actions. Members such as _armature, _animation and _deformMesh carry the current owner down to
 * the key-frame writers, so an instance handles one parse at a time. Atlases embedded in a
 * skeleton file are copied aside and handed out later by parseTextureAtlasData.
 */
#include "engine/dragonbones/runtime/parser/ObjectDataParser.h"

#include "engine/dragonbones/runtime/model/AnimationData.h"
#include "engine/dragonbones/runtime/model/ArmatureData.h"
#include "engine/dragonbones/runtime/model/CanvasData.h"
#include "engine/dragonbones/runtime/model/ConstraintData.h"
#include "engine/dragonbones/runtime/model/DisplayData.h"
#include "engine/dragonbones/runtime/model/DragonBonesData.h"
#include "engine/dragonbones/runtime/model/SkinData.h"
#include "engine/dragonbones/runtime/model/TextureAtlasData.h"
#include "engine/dragonbones/runtime/model/UserData.h"
#include "engine/foundation/StringUtils.h"

#include <rapidjson/error/en.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <set>

namespace dragonBones {

namespace {

// The largest signed 16-bit value. Counts, positions and indices held to it can be stored in the
// int16 arrays without a further check.
constexpr int kMaxCount = 32767;
// Stands in for a missing frame rate and also for 0, because _parseAnimation divides by the rate.
constexpr int kDefaultFrameRate = 24;

// Compares the whole text, so "5.5" is accepted while "5.5.1" is not. _parseDocument lets a file
// pass when either its version or its compatibleVersion is in this list.
bool isSupportedVersion(const std::string& version) {
    static const char* const versions[] = {"4.0", "4.5", "5.0", "5.5", "5.6"};
    for (const char* supported : versions) {
        if (version == supported) return true;
    }
    return false;
}

// An entry of another type counts as 0, which keeps the places of the entries after it. The index
// must be inside the array.
double numberAt(const rapidjson::Value& array, rapidjson::SizeType i) {
    const auto& value = array[i];
    return value.IsNumber() ? value.GetDouble() : 0.0;
}

// Half up, as the reference encoder rounds.
double roundHalfUp(double value) { return std::floor(value + 0.5); }

// A curve is kept as pieces of 8 numbers: the polynomial coefficients of x
// and of y over the piece's parameter t, highest power first.
constexpr std::size_t kPiece = 8;

// Evaluates c0 t^3 + c1 t^2 + c2 t + c3 in nested form.
double cubic(const double* c, double t) { return ((c[0] * t + c[1]) * t + c[2]) * t + c[3]; }

double cubicSlope(const double* c, double t) { return (3.0 * c[0] * t + 2.0 * c[1]) * t + c[2]; }

// Bezier control values p0..p3 as polynomial coefficients.
void coefficients(double p0, double p1, double p2, double p3, double* c) {
    // At t = 0 the polynomial gives p0, and at t = 1 the four coefficients add up to p3, so
    // neighbouring pieces meet at their shared anchor.
    c[0] = -p0 + 3.0 * p1 - 3.0 * p2 + p3;
    c[1] = 3.0 * p0 - 6.0 * p1 + 3.0 * p2;
    c[2] = -3.0 * p0 + 3.0 * p1;
    c[3] = p0;
}

// The pieces of a curve [x1, y1, x2, y2, (anchor x, anchor y, x1, y1, x2,
// y2)...] from (0, 0) to (1, 1), and the x where each starts.
void curvePieces(const std::vector<double>& v, std::vector<double>& pieces, std::vector<double>& starts) {
    // Four numbers describe one piece and six more add another: 4 gives one piece, 10 gives two.
    // Numbers beyond a whole group are ignored. Fewer than four would make the subtraction wrap,
    // so _writeTweenFrame tests for that before calling.
    const std::size_t groups = (v.size() - 4) / 6;
    pieces.resize((groups + 1) * kPiece);
    starts.resize(groups + 1);
    for (std::size_t k = 0; k <= groups; ++k) {
        // g is where the piece's starting anchor lies and h where its two control points begin.
        // Piece 1 has its anchor at 4 and its controls at 6; the entries h + 4 and h + 5 are the
        // next anchor, at which this piece ends.
        const std::size_t g = k == 0 ? 0 : 4 + 6 * (k - 1);
        const std::size_t h = k == 0 ? 0 : g + 2;
        const bool last = k == groups;
        const double x0 = k == 0 ? 0.0 : v[g], y0 = k == 0 ? 0.0 : v[g + 1];
        const double x3 = last ? 1.0 : v[h + 4], y3 = last ? 1.0 : v[h + 5];
        coefficients(x0, v[h], v[h + 2], x3, pieces.data() + k * kPiece);
        coefficients(y0, v[h + 1], v[h + 3], y3, pieces.data() + k * kPiece + 4);
        starts[k] = x0;
    }
}

// y at x: Newton's method on the piece that starts last at or before x, from
// `t`; bisection when it strays.
double sampleCurve(const std::vector<double>& pieces, const std::vector<double>& starts, double x, double& t) {
    // Piece 0 starts at x = 0 and is the choice when no later piece has started yet. An x that
    // lies exactly on an anchor belongs to the piece beginning there.
    std::size_t chosen = 0;
    for (std::size_t k = 1; k < starts.size(); ++k) {
        if (starts[k] <= x) chosen = k;
    }
    const double* piece = pieces.data() + chosen * kPiece;
    bool solved = false;
    for (int i = 0; i < 8; ++i) {
        const double error = cubic(piece, t) - x;
        if (std::abs(error) < 1e-7) {
            solved = true;
            break;
        }
        const double slope = cubicSlope(piece, t);
        // A nearly flat curve would throw the next step far away, so the search leaves for the
        // bisection below; a step outside 0..1 does the same and leaves t as it was.
        if (std::abs(slope) < 1e-6) break;
        const double next = t - error / slope;
        if (next < 0.0 || next > 1.0) break;
        t = next;
    }
    if (!solved) {
        // Halves the interval 32 times, down to a width of about 2.3e-10. This relies on x growing
        // with t along the piece: a midpoint whose x is too small moves the lower end up.
        double lo = 0.0, hi = 1.0;
        for (int i = 0; i < 32; ++i) {
            const double mid = (lo + hi) * 0.5;
            if (cubic(piece, mid) < x) {
                lo = mid;
            } else {
                hi = mid;
            }
        }
        t = (lo + hi) * 0.5;
    }
    // The coefficients of y follow the four of x in the piece.
    return cubic(piece + 4, t);
}

// Names are compared without regard to ASCII case, and numbers are accepted from 0 to 2. An
// unknown name, another number or another type falls back to a plain armature instead of failing
// the parse.
ArmatureType armatureTypeOf(const rapidjson::Value* value) {
    if (value == nullptr) return ArmatureType::Armature;
    if (value->IsString()) {
        const std::string type = engine::StringUtils::lowerCaseAscii(value->GetString());
        if (type == "movieclip") return ArmatureType::MovieClip;
        if (type == "stage") return ArmatureType::Stage;
        return ArmatureType::Armature;
    }
    if (value->IsInt() && value->GetInt() >= 0 && value->GetInt() <= 2) return ArmatureType(value->GetInt());
    return ArmatureType::Armature;
}

BlendMode blendModeOf(const rapidjson::Value* value) {
    if (value == nullptr) return BlendMode::Normal;
    if (value->IsString()) {
        // The place of a name in this list is its enum value, so "add" gives BlendMode(1). The
        // order here and in the enum have to change together.
        static const char* const names[] = {"normal",   "add",       "alpha",  "darken",  "difference",
                                            "erase",    "hardlight", "invert", "layer",   "lighten",
                                            "multiply", "overlay",   "screen", "subtract"};
        const std::string mode = engine::StringUtils::lowerCaseAscii(value->GetString());
        for (int i = 0; i < int(sizeof(names) / sizeof(names[0])); ++i) {
            if (mode == names[i]) return BlendMode(i);
        }
        return BlendMode::Normal;
    }
    if (value->IsInt()) return BlendMode(value->GetInt());
    return BlendMode::Normal;
}

TextureFormat textureFormatOf(const std::string& text) {
    // The enum value is the place in this list plus one: "rgba8888" at place 0 gives 1. An unknown
    // or missing format falls back to DEFAULT.
    static const char* const names[] = {"rgba8888", "bgra8888", "rgba4444", "rgb888", "rgb565", "rgba5551"};
    const std::string format = engine::StringUtils::lowerCaseAscii(text);
    for (int i = 0; i < 6; ++i) {
        if (format == names[i]) return TextureFormat(i + 1);
    }
    return TextureFormat::DEFAULT;
}

// The object comes from a pool, so the caller has to hand it on or return it; _parseDisplay wraps
// it at once for that reason. The default branch serves bounding boxes.
DisplayData* newDisplay(DisplayType type) {
    switch (type) {
        case DisplayType::Image: return BaseObject::borrowObject<ImageDisplayData>();
        case DisplayType::Armature: return BaseObject::borrowObject<ArmatureDisplayData>();
        case DisplayType::Mesh: return BaseObject::borrowObject<MeshDisplayData>();
        default: return BaseObject::borrowObject<BoundingBoxDisplayData>();
    }
}

// Key lookups dominate the walk over key frames: keys are short, so compare
// them in place (a member name may hold zero bytes: the length bounds it).
const rapidjson::Value* member(const rapidjson::Value& object, const char* key) {
    // A value that is not an object has no members, so callers may look up keys in array entries
    // without testing their type first.
    if (!object.IsObject()) return nullptr;
    for (auto it = object.MemberBegin(), end = object.MemberEnd(); it != end; ++it) {
        const char* name = it->name.GetString();
        const rapidjson::SizeType length = it->name.GetStringLength();
        rapidjson::SizeType i = 0;
        while (i < length && name[i] == key[i]) ++i;
        // Both texts must end at the same place, otherwise "scale" would match "scaleFrame". With
        // duplicate keys the first one is found.
        if (i == length && key[i] == '\0') return &it->value;
    }
    return nullptr;
}

// Clearing the list after returning the actions keeps the caller from handing the same objects
// back a second time.
void returnAll(std::vector<ActionData*>& actions) {
    for (ActionData* action : actions) action->returnToPool();
    actions.clear();
}

} // namespace

// One instance is made on first use and lives until the program ends. The state of a parse is kept
// in its members, so callers on different threads must not parse through it at the same time.
ObjectDataParser* ObjectDataParser::getInstance() {
    static ObjectDataParser* const instance = new ObjectDataParser();
    return instance;
}

// ---------------------------------------------------------------- reading

const ObjectDataParser::JsonValue* ObjectDataParser::_getArray(const JsonValue& object, const char* key) {
    // A member of the wrong type is treated as missing, so callers have a single null case to
    // handle. _getObject follows the same rule.
    const JsonValue* value = member(object, key);
    return value != nullptr && value->IsArray() ? value : nullptr;
}

const ObjectDataParser::JsonValue* ObjectDataParser::_getObject(const JsonValue& object, const char* key) {
    const JsonValue* value = member(object, key);
    return value != nullptr && value->IsObject() ? value : nullptr;
}

// Gathers the known keys of a key frame in a single pass, so the writers can fetch a member by its
// place instead of searching the object again for each key. The pointers refer to the JSON
// document and are valid as long as it is.
void ObjectDataParser::FrameMembers::scan(const JsonValue& frame) {
    // The same record is reused for other key frames, so pointers from its last use have to go
    // first, also when the new frame is not an object.
    std::fill(values, values + KeyCount, nullptr);
    if (!frame.IsObject()) return;
    for (auto it = frame.MemberBegin(), end = frame.MemberEnd(); it != end; ++it) {
        const char* name = it->name.GetString();
        // Candidates by length; each comparison has a constant length.
#define DB_KEY(KEY, TEXT) std::memcmp(name, TEXT, sizeof(TEXT) - 1) == 0 ? KEY:
        // The macro entries chain into one conditional: a name of length 1 gives X for "x", Y for
        // "y" and KeyCount otherwise. A text must stand under the case of its own length, because
        // memcmp reads that many bytes of the name.
        Key found = KeyCount;
        switch (it->name.GetStringLength()) {
            case 1: found = DB_KEY(X, "x") DB_KEY(Y, "y") KeyCount; break;
            case 4: found = DB_KEY(Skew, "skew") KeyCount; break;
            case 5: found = DB_KEY(Curve, "curve") DB_KEY(Value, "value") DB_KEY(Color, "color") KeyCount; break;
            case 6:
                found = DB_KEY(Rotate, "rotate") DB_KEY(Offset, "offset") DB_KEY(Weight, "weight")
                    DB_KEY(ZOrder, "zOrder") KeyCount;
                break;
            case 8: found = DB_KEY(Duration, "duration") DB_KEY(Vertices, "vertices") KeyCount; break;
            case 9: found = DB_KEY(Clockwise, "clockwise") DB_KEY(Transform, "transform") KeyCount; break;
            case 11: found = DB_KEY(TweenEasing, "tweenEasing") DB_KEY(TweenRotate, "tweenRotate") KeyCount; break;
            case 12: found = DB_KEY(DisplayIndex, "displayIndex") DB_KEY(BendPositive, "bendPositive") KeyCount; break;
            default: break;
        }
#undef DB_KEY
        // The first of duplicate keys, as a lookup would find.
        if (found != KeyCount && values[found] == nullptr) values[found] = &it->value;
    }
}

// Does for the bone and slot entries of an animation what FrameMembers does for key frames: one
// pass collects the name, the timing and the frame lists of the different kinds.
void ObjectDataParser::OwnerMembers::scan(const JsonValue& owner) {
    std::fill(values, values + KeyCount, nullptr);
    if (!owner.IsObject()) return;
    for (auto it = owner.MemberBegin(), end = owner.MemberEnd(); it != end; ++it) {
        const char* name = it->name.GetString();
// A new key needs its enum entry and a place under the case with exactly its length; under another
// case the comparison could not match the whole name.
#define DB_KEY(KEY, TEXT) std::memcmp(name, TEXT, sizeof(TEXT) - 1) == 0 ? KEY:
        Key found = KeyCount;
        switch (it->name.GetStringLength()) {
            case 4: found = DB_KEY(Name, "name") KeyCount; break;
            case 5: found = DB_KEY(Scale, "scale") DB_KEY(Frame, "frame") KeyCount; break;
            case 6: found = DB_KEY(Offset, "offset") KeyCount; break;
            case 10: found = DB_KEY(ScaleFrame, "scaleFrame") DB_KEY(ColorFrame, "colorFrame") KeyCount; break;
            case 11: found = DB_KEY(RotateFrame, "rotateFrame") KeyCount; break;
            case 12: found = DB_KEY(DisplayFrame, "displayFrame") KeyCount; break;
            case 14: found = DB_KEY(TranslateFrame, "translateFrame") KeyCount; break;
            default: break;
        }
#undef DB_KEY
        // The first of duplicate keys is kept here too, in agreement with member().
        if (found != KeyCount && values[found] == nullptr) values[found] = &it->value;
    }
}

bool ObjectDataParser::_getNumber(const JsonValue& object, const char* key, float defaultValue, float& result) {
    return _number(member(object, key), key, defaultValue, result);
}

// A missing value or one of another type takes the default and succeeds. The one failure is a
// number beyond the float range, such as 1e39, which would become infinite and spread through
// later calculations. The key serves the message alone.
bool ObjectDataParser::_number(const JsonValue* value, const char* key, float defaultValue, float& result) {
    if (value == nullptr || !value->IsNumber()) {
        result = defaultValue;
        return true;
    }
    result = float(value->GetDouble());
    if (!std::isfinite(result)) return _fail("\"%s\" does not fit a 32-bit float", key);
    return true;
}

bool ObjectDataParser::_getInt(const JsonValue& object, const char* key, int defaultValue, int minimum, int maximum,
                               int& result) {
    return _integer(member(object, key), key, defaultValue, minimum, maximum, result);
}

// Shared by lookups by key and by members already scanned. The default is returned as it is,
// without a test against the range, so callers must pass one that suits them.
bool ObjectDataParser::_integer(const JsonValue* value, const char* key, int defaultValue, int minimum, int maximum,
                                int& result) {
    if (value == nullptr || !value->IsNumber()) {
        result = defaultValue;
        return true;
    }
    // Fractions are cut toward zero: 2.9 gives 2 and -2.9 gives -2. The range is tested on the
    // double, because converting a value outside int's range is undefined.
    const double number = std::trunc(value->GetDouble());
    if (number < minimum || number > maximum) {
        return _fail("\"%s\" is %g, outside %d..%d", key, number, minimum, maximum);
    }
    result = int(number);
    return true;
}

bool ObjectDataParser::_getBoolean(const JsonValue& object, const char* key, bool defaultValue) {
    return _boolean(member(object, key), defaultValue);
}

// Numbers count as true unless they are 0. Strings are true except for the six spellings listed,
// compared with their case, so "False" is true. Null, arrays and objects take the default.
bool ObjectDataParser::_boolean(const JsonValue* value, bool defaultValue) {
    if (value == nullptr) return defaultValue;
    if (value->IsBool()) return value->GetBool();
    if (value->IsNumber()) return value->GetDouble() != 0.0;
    if (value->IsString()) {
        const std::string text(value->GetString(), value->GetStringLength());
        return text != "0" && text != "NaN" && !text.empty() && text != "false" && text != "null" &&
               text != "undefined";
    }
    return defaultValue;
}

std::string ObjectDataParser::_getString(const JsonValue& object, const char* key, const std::string& defaultValue) {
    const JsonValue* value = member(object, key);
    if (value == nullptr || !value->IsString()) return defaultValue;
    // Built with its length, so a string holding a zero byte is kept whole.
    return std::string(value->GetString(), value->GetStringLength());
}

// The fraction is cut, so callers that want rounding apply roundHalfUp first. The test is written
// as a negated range so that NaN, for which both comparisons are false, is refused as well.
bool ObjectDataParser::_pushInt16(std::vector<int16_t>& array, double value, const char* what) {
    if (!(value >= -32768.0 && value <= 32767.0)) return _fail("%s (%g) does not fit a 16-bit entry", what, value);
    array.push_back(int16_t(value));
    return true;
}

// Stores the full unsigned range in a signed entry: 40000 is written as -25536, and adding 65536
// on reading gives 40000 again.
bool ObjectDataParser::_pushOffset16(std::vector<int16_t>& array, std::size_t value, const char* what) {
    if (value > 65535) return _fail("%s (%zu) does not fit a 16-bit offset", what, value);
    array.push_back(int16_t(uint16_t(value)));
    return true;
}

// For the timeline array, whose entries are unsigned; a negative timeline offset or scale fails
// here.
bool ObjectDataParser::_pushUint16(std::vector<uint16_t>& array, double value, const char* what) {
    if (!(value >= 0.0 && value <= 65535.0)) return _fail("%s (%g) does not fit a 16-bit entry", what, value);
    array.push_back(uint16_t(value));
    return true;
}

// ---------------------------------------------------------------- document

namespace {

// Scratch storage is kept for the next parse, unless a large file grew it.
template <class T>
void releaseLarge(std::vector<T>& scratch) {
    // Swapping with an empty vector gives the memory back, which clear() would not do. The limit
    // is 1 MiB per array, measured by capacity and not by the entries in use.
    if (scratch.capacity() * sizeof(T) > (std::size_t(1) << 20)) std::vector<T>().swap(scratch);
}

} // namespace

// Runs before a parse and again after it. Afterwards the members would otherwise keep pointers
// into a destroyed JSON document and to records that now belong to the caller. The embedded
// atlases are left alone because they are read after the parse.
void ObjectDataParser::_reset() {
    _data = nullptr;
    _armature = nullptr;
    _animation = nullptr;
    _slot = nullptr;
    _rawBones.clear();
    _sortedBoneIndex.clear();
    _intArray.clear();
    _floatArray.clear();
    _frameIntArray.clear();
    _frameFloatArray.clear();
    _frameArray.clear();
    _timelineArray.clear();
    _sharedMeshes.clear();
    _slotActions.clear();
    _meshWeights.clear();
    _actionFrames.clear();
    // A negative value means that no default colour record has been written yet; the first colour
    // key frame without a colour writes it.
    _defaultColorOffset = -1;
    _deformMesh = nullptr;
}

bool ObjectDataParser::_beginDocument(const char* rawData, std::size_t length, rapidjson::Document& document) {
    if (rawData == nullptr) return _fail("no data");
    // Iterative: deep nesting cannot exhaust the stack.
    document.Parse<rapidjson::kParseIterativeFlag>(rawData, length);
    // The byte offset in the message points at the place where reading stopped.
    if (document.HasParseError()) {
        return _fail("JSON: %s (at byte %zu)", rapidjson::GetParseError_En(document.GetParseError()),
                     document.GetErrorOffset());
    }
    return true;
}

// The error state is cleared here and not in _parseText, so another caller of _parseText has to do
// that itself.
DragonBonesData* ObjectDataParser::parseDragonBonesData(const char* rawData, std::size_t length, float scale) {
    _resetError();
    return _parseText(rawData, length, scale);
}

DragonBonesData* ObjectDataParser::_parseText(const char* text, std::size_t length, float scale) {
    _reset();
    // Atlases of the skeleton parsed before are dropped at this point, even if the new text turns
    // out to be malformed.
    _embeddedAtlases.SetArray();
    _nextEmbeddedAtlas = 0;
    rapidjson::Document document;
    DragonBonesData* data = _beginDocument(text, length, document) ? _parseDocument(document, scale) : nullptr;
    // Has to happen while the document still exists in this scope: the members cleared here
    // include pointers to its values.
    _reset();
    releaseLarge(_intArray);
    releaseLarge(_floatArray);
    releaseLarge(_frameIntArray);
    releaseLarge(_frameFloatArray);
    releaseLarge(_frameArray);
    releaseLarge(_timelineArray);
    releaseLarge(_frames);
    return data;
}

// The data record is held by a Borrowed guard until the last step, so an early return hands it
// back to the pool together with what was added to it. _data is a plain reference for the other
// methods and owns nothing.
DragonBonesData* ObjectDataParser::_parseDocument(const JsonValue& root, float scale) {
    if (!root.IsObject()) {
        _fail("the top level is not an object");
        return nullptr;
    }
    if (!std::isfinite(scale)) {
        _fail("the scale is not finite");
        return nullptr;
    }
    const std::string version = _getString(root, "version", "");
    if (!isSupportedVersion(version) && !isSupportedVersion(_getString(root, "compatibleVersion", ""))) {
        _fail("data version \"%s\" is not supported", version.c_str());
        return nullptr;
    }
    Borrowed<DragonBonesData> data;
    _data = data.get();
    _scale = scale;
    data->version = version;
    data->name = _getString(root, "name", "");
    int frameRate = 0;
    if (!_getInt(root, "frameRate", kDefaultFrameRate, 0, kMaxCount, frameRate)) return nullptr;
    // An explicit 0 is accepted by the range above and replaced here, so the stored rate is at
    // least 1.
    data->frameRate = unsigned(frameRate == 0 ? kDefaultFrameRate : frameRate);

    if (!_beforeArmatures(root)) return nullptr;
    if (const JsonValue* armatures = _getArray(root, "armature")) {
        for (const auto& armature : armatures->GetArray()) {
            if (!armature.IsObject()) {
                _fail("an armature is not an object");
                return nullptr;
            }
            if (!_parseArmature(armature)) return nullptr;
        }
    }
    // The order matters: _afterArmatures puts the arrays in place, and the checks read them there.
    if (!_afterArmatures() || !_checkAndIndex(*data, _timelinesNeedChecking())) return nullptr;

    const JsonValue* atlases = member(root, "textureAtlas");
    if (atlases == nullptr) atlases = member(root, "TextureAtlas");
    if (atlases != nullptr && atlases->IsArray()) {
        // A deep copy into the parser's own allocator, since the document dies with this parse
        // while the atlases are asked for later. This is reached after the skeleton has passed its
        // checks, so a rejected file leaves none behind.
        _embeddedAtlases.CopyFrom(*atlases, _embeddedAtlases.GetAllocator());
    } else if (atlases != nullptr && atlases->IsObject()) {
        // A single atlas may stand without an array around it; it becomes a list of one.
        _embeddedAtlases.PushBack(JsonValue(*atlases, _embeddedAtlases.GetAllocator()),
                                  _embeddedAtlases.GetAllocator());
    }
    return data.release();
}

// JSON needs no preparation, because its arrays start empty and grow with the armatures.
bool ObjectDataParser::_beforeArmatures(const JsonValue&) { return true; }

bool ObjectDataParser::_afterArmatures() {
    // Each 16-bit array padded to an even length keeps the floats after it aligned.
    for (auto* array : {&_intArray, &_frameIntArray, &_frameArray}) {
        // Three entries of 2 bytes end at byte 6, where a 4-byte float would be misaligned; the
        // added 0 moves the end to 8. The padding lies behind the records, so no offset changes.
        if (array->size() % 2 != 0) array->push_back(0);
    }
    if (_timelineArray.size() % 2 != 0) _timelineArray.push_back(0);

    // Byte sizes, taken after the padding. The order of the six arrays must be the same here, in
    // the sources and in the pointers set below.
    const std::size_t sizes[6] = {_intArray.size() * 2,        _floatArray.size() * 4, _frameIntArray.size() * 2,
                                  _frameFloatArray.size() * 4, _frameArray.size() * 2, _timelineArray.size() * 2};
    const void* sources[6] = {_intArray.data(),        _floatArray.data(), _frameIntArray.data(),
                              _frameFloatArray.data(), _frameArray.data(), _timelineArray.data()};
    std::size_t total = 0;
    for (const std::size_t size : sizes) total += size;
    // An armature without meshes or animations leaves the total at 0; one byte is allocated then
    // so that the block still has an address.
    std::unique_ptr<char[]> block(new char[total == 0 ? 1 : total]);
    std::size_t starts[6];
    std::size_t at = 0;
    for (int i = 0; i < 6; ++i) {
        starts[i] = at;
        // Empty vectors may return null from data(), which memcpy must not be given even for zero
        // bytes.
        if (sizes[i] != 0) std::memcpy(block.get() + at, sources[i], sizes[i]);
        at += sizes[i];
    }
    DragonBonesData& data = *_data;
    const char* base = block.get();
    data.binary = base;
    data.intArray = reinterpret_cast<const int16_t*>(base + starts[0]);
    data.floatArray = reinterpret_cast<const float*>(base + starts[1]);
    data.frameIntArray = reinterpret_cast<const int16_t*>(base + starts[2]);
    data.frameFloatArray = reinterpret_cast<const float*>(base + starts[3]);
    data.frameArray = reinterpret_cast<const int16_t*>(base + starts[4]);
    data.timelineArray = reinterpret_cast<const uint16_t*>(base + starts[5]);
    // Lengths count entries, not bytes, and include the padding entry.
    data.intArrayLength = _intArray.size();
    data.floatArrayLength = _floatArray.size();
    data.frameIntArrayLength = _frameIntArray.size();
    data.frameFloatArrayLength = _frameFloatArray.size();
    data.frameArrayLength = _frameArray.size();
    data.timelineArrayLength = _timelineArray.size();
    // Moving the pointer does not move the block, so the addresses set above stay valid and live
    // as long as the data record.
    data.adoptBuffer(std::move(block));
    return true;
}

// ---------------------------------------------------------------- armatures

bool ObjectDataParser::_parseArmature(const JsonValue& json) {
    Borrowed<ArmatureData> armature;
    _armature = armature.get();
    // Bone indices, slot actions and shared meshes are looked up within one armature, so leftovers
    // of the armature before would resolve to the wrong objects. The number arrays are not
    // cleared: the armatures of a file share them.
    _rawBones.clear();
    _sortedBoneIndex.clear();
    _sharedMeshes.clear();
    _slotActions.clear();
    _meshWeights.clear();

    armature->name = _getString(json, "name", "");
    armature->type = armatureTypeOf(member(json, "type"));
    armature->scale = _scale;
    int frameRate = 0;
    // The armature inherits the file's rate when it gives none of its own.
    if (!_getInt(json, "frameRate", int(_data->frameRate), 0, kMaxCount, frameRate)) return false;
    armature->frameRate = unsigned(frameRate == 0 ? kDefaultFrameRate : frameRate);

    if (const JsonValue* aabb = _getObject(json, "aabb")) {
        Rectangle& box = armature->aabb;
        if (!_getNumber(*aabb, "x", 0.0f, box.x) || !_getNumber(*aabb, "y", 0.0f, box.y) ||
            !_getNumber(*aabb, "width", 0.0f, box.width) || !_getNumber(*aabb, "height", 0.0f, box.height)) {
            return false;
        }
        box.x *= _scale;
        box.y *= _scale;
        box.width *= _scale;
        box.height *= _scale;
    }
    if (const JsonValue* canvasJson = _getObject(json, "canvas")) {
        Borrowed<CanvasData> canvas;
        Rectangle& box = canvas->aabb;
        int color = 0;
        if (!_getNumber(*canvasJson, "x", 0.0f, box.x) || !_getNumber(*canvasJson, "y", 0.0f, box.y) ||
            !_getNumber(*canvasJson, "width", 0.0f, box.width) ||
            !_getNumber(*canvasJson, "height", 0.0f, box.height) ||
            !_getInt(*canvasJson, "color", 0, INT_MIN, INT_MAX, color)) {
            return false;
        }
        box.x *= _scale;
        box.y *= _scale;
        box.width *= _scale;
        box.height *= _scale;
        // The presence of the key decides, so a canvas with colour 0 still has a background.
        canvas->hasBackground = member(*canvasJson, "color") != nullptr;
        canvas->color = color;
        armature->canvas = canvas.release();
    }

    // Constraints look up bones by name and read their parents, so the bones must be complete
    // first, parent links included.
    if (!_parseBones(json) || !_parseConstraints(json)) return false;
    if (!armature->sortBones()) return _fail("bone parents of armature %s form a circle", armature->name.c_str());
    // Weight records store bones by their place in the sorted list, while the file names them by
    // their place in the file. This map leads from the bone to its sorted place and can be filled
    // only after sorting.
    for (std::size_t i = 0; i < armature->sortedBones.size(); ++i) _sortedBoneIndex[armature->sortedBones[i]] = int(i);

    if (const JsonValue* slots = _getArray(json, "slot")) {
        // Draw-order key frames store slot indices and the slot count in 16-bit entries.
        if (slots->Size() > rapidjson::SizeType(kMaxCount)) return _fail("more than %d slots", kMaxCount);
        int zOrder = 0;
        for (const auto& slot : slots->GetArray()) {
            // A slot's place in the file is its setup draw order.
            if (!_parseSlot(slot, zOrder++)) return false;
        }
    }
    if (const JsonValue* skins = _getArray(json, "skin")) {
        for (const auto& skin : skins->GetArray()) {
            if (!_parseSkin(skin)) return false;
        }
    }
    // Runs after the last skin, because a mesh may share one from a skin further down, and before
    // the animations, because deform timelines need the vertex and weight counts of the mesh they
    // move.
    if (!_resolveSharedMeshes()) return false;
    // A binary header lists the actions its key frames refer to here.
    std::vector<ActionData*> frameActions;
    // These go in ahead of the actions found in key frames, so they take the lowest indices of the
    // armature's action list. The false passed below marks them as not being default actions.
    if (!_parseActions(_getArray(json, "frameActions"), ActionType::Play, nullptr, nullptr, frameActions)) return false;
    for (ActionData* action : frameActions) armature->addAction(action, false);
    if (const JsonValue* animations = _getArray(json, "animation")) {
        for (const auto& animation : animations->GetArray()) {
            if (!_parseAnimation(animation)) return false;
        }
    }
    // "actions" is the older name of the default actions. The first play
    // action naming an animation makes it the default one.
    bool defaultChosen = false;
    // Read after the animations, since the default one is looked up by name. Both keys are used
    // when both are present, with the entries of "defaultActions" first.
    for (const char* key : {"defaultActions", "actions"}) {
        std::vector<ActionData*> actions;
        if (!_parseActions(_getArray(json, key), ActionType::Play, nullptr, nullptr, actions)) return false;
        for (ActionData* action : actions) {
            armature->addAction(action, true);
            AnimationData* animation = armature->getAnimation(action->name);
            if (!defaultChosen && action->type == ActionType::Play && animation != nullptr) {
                armature->setDefaultAnimation(animation);
                defaultChosen = true;
            }
        }
    }
    // The guard lets go only after the data record has accepted the armature. When the name is
    // already taken, the guard still owns it and returns it to the pool.
    if (!_data->addArmature(armature.get())) return _fail("two armatures are named %s", armature->name.c_str());
    armature.release();
    _armature = nullptr;
    return true;
}

// Works in two passes: the first makes the bones, the second links parents, which may stand later
// in the file than their children. An armature without bones is valid.
bool ObjectDataParser::_parseBones(const JsonValue& json) {
    const JsonValue* bones = _getArray(json, "bone");
    if (bones == nullptr) return true;
    for (const auto& boneJson : bones->GetArray()) {
        Borrowed<BoneData> bone;
        bone->name = _getString(boneJson, "name", "");
        bone->inheritTranslation = _getBoolean(boneJson, "inheritTranslation", true);
        bone->inheritRotation = _getBoolean(boneJson, "inheritRotation", true);
        bone->inheritScale = _getBoolean(boneJson, "inheritScale", true);
        bone->inheritReflection = _getBoolean(boneJson, "inheritReflection", true);
        if (!_getNumber(boneJson, "length", 0.0f, bone->length)) return false;
        // Lengths and positions take the parse scale here; rotations and scale factors do not.
        bone->length *= _scale;
        if (const JsonValue* transform = _getObject(boneJson, "transform")) {
            if (!_parseTransform(*transform, bone->transform, _scale)) return false;
        }
        if (!_armature->addBone(bone.get())) return _fail("two bones are named %s", bone->name.c_str());
        // One record is pushed per file entry, so place i in _rawBones is entry i of the JSON
        // array. The second pass and the bone indices of mesh weights rely on that.
        _rawBones.push_back(bone.release());
    }
    for (rapidjson::SizeType i = 0; i < bones->Size(); ++i) {
        const std::string parentName = _getString((*bones)[i], "parent", "");
        // A bone without a parent name stays a root; a name that cannot be found fails the parse.
        if (parentName.empty()) continue;
        BoneData* parent = _armature->getBone(parentName);
        if (parent == nullptr) {
            return _fail("bone %s names a missing parent %s", _rawBones[i]->name.c_str(), parentName.c_str());
        }
        _rawBones[i]->parent = parent;
    }
    return true;
}

// Entries whose bone or target is missing are passed over, in contrast to slots, where a missing
// bone rejects the file.
bool ObjectDataParser::_parseConstraints(const JsonValue& json) {
    const JsonValue* constraints = _getArray(json, "ik");
    if (constraints == nullptr) return true;
    for (const auto& constraintJson : constraints->GetArray()) {
        const BoneData* bone = _armature->getBone(_getString(constraintJson, "bone", ""));
        const BoneData* target = _armature->getBone(_getString(constraintJson, "target", ""));
        if (bone == nullptr || target == nullptr) continue;
        Borrowed<IKConstraintData> constraint;
        int chain = 0;
        if (!_getInt(constraintJson, "chain", 0, 0, kMaxCount, chain) ||
            !_getNumber(constraintJson, "weight", 1.0f, constraint->weight)) {
            return false;
        }
        constraint->name = _getString(constraintJson, "name", "");
        // The place among the accepted constraints, so skipped entries leave no gap.
        constraint->order = int(_armature->sortedConstraints.size());
        constraint->bendPositive = _getBoolean(constraintJson, "bendPositive", true);
        constraint->scaleEnabled = _getBoolean(constraintJson, "scale", false);
        constraint->target = target;
        constraint->bone = bone;
        // A positive chain starts the constraint one bone higher, at the parent. Larger numbers
        // reach no further: 1 and 3 give the same root. A bone without a parent is its own root.
        constraint->root = chain > 0 && bone->parent != nullptr ? bone->parent : bone;
        if (!_armature->addConstraint(constraint.get())) {
            return _fail("two constraints are named %s", constraint->name.c_str());
        }
        constraint.release();
    }
    return true;
}

bool ObjectDataParser::_parseSlot(const JsonValue& json, int zOrder) {
    Borrowed<SlotData> slot;
    slot->name = _getString(json, "name", "");
    slot->zOrder = zOrder;
    // Negative indices are accepted, down to the lowest 16-bit value.
    if (!_getInt(json, "displayIndex", 0, -32768, kMaxCount, slot->displayIndex)) return false;
    const std::string parentName = _getString(json, "parent", "");
    slot->parent = _armature->getBone(parentName);
    if (slot->parent == nullptr)
        return _fail("slot %s names a missing bone %s", slot->name.c_str(), parentName.c_str());
    slot->blendMode = blendModeOf(member(json, "blendMode"));
    if (const JsonValue* colorJson = _getObject(json, "color")) {
        // A slot with its own colour gets a separate record that the next call can write into.
        // Slots without one use the shared default and must not change it.
        slot->setColor(SlotData::createColor());
        if (!_parseColorTransform(*colorJson, *slot->color)) return false;
    } else {
        slot->setColor(SlotData::getDefaultColor());
    }
    // Kept for armature displays that list no actions themselves. The pointer refers to the
    // document, and the skins that use it are parsed after the slots.
    if (const JsonValue* actions = _getArray(json, "actions")) _slotActions[slot->name] = actions;
    if (!_armature->addSlot(slot.get())) return _fail("two slots are named %s", slot->name.c_str());
    slot.release();
    return true;
}

bool ObjectDataParser::_parseSkin(const JsonValue& json) {
    Borrowed<SkinData> skin;
    skin->name = _getString(json, "name", "");
    // Shared meshes and deform timelines replace an empty skin name in the same way, so an unnamed
    // skin can be found through any of them.
    if (skin->name.empty()) skin->name = "default";
    if (const JsonValue* slots = _getArray(json, "slot")) {
        for (const auto& slotJson : slots->GetArray()) {
            const std::string slotName = _getString(slotJson, "name", "");
            const JsonValue* displays = _getArray(slotJson, "display");
            if (displays == nullptr) continue;
            for (const auto& displayJson : displays->GetArray()) {
                DisplayData* display = nullptr;
                if (!_parseDisplay(displayJson, slotName, display)) return false;
                // Empty places are added as null, too. Key frames pick displays by index, so
                // leaving one out would shift those after it.
                skin->addDisplay(slotName, display);
            }
        }
    }
    if (!_armature->addSkin(skin.get())) return _fail("two skins are named %s", skin->name.c_str());
    skin.release();
    return true;
}

// A null result together with true means an empty place; false means that the parse failed. A
// shared mesh leaves here without geometry, which _resolveSharedMeshes fills in once the skins are
// read.
bool ObjectDataParser::_parseDisplay(const JsonValue& json, const std::string& slotName, DisplayData*& result) {
    result = nullptr;
    if (!json.IsObject()) return true; // an empty place
    DisplayType type = DisplayType::Image;
    if (const JsonValue* typeJson = member(json, "type")) {
        if (typeJson->IsString()) {
            const std::string name = engine::StringUtils::lowerCaseAscii(typeJson->GetString());
            type = name == "armature"      ? DisplayType::Armature
                   : name == "mesh"        ? DisplayType::Mesh
                   : name == "boundingbox" ? DisplayType::BoundingBox
                                           : DisplayType::Image;
        } else if (typeJson->IsNumber()) {
            const double code = typeJson->GetDouble();
            // Path displays (4) and unknown codes show nothing.
            if (!(code == 0.0 || code == 1.0 || code == 2.0 || code == 3.0)) return true;
            // The code equals 0, 1, 2 or 3 at this point, so the conversion loses nothing; 1.5 was
            // already taken as an unknown code.
            type = DisplayType(int(code));
        }
    }

    Borrowed<DisplayData> display(newDisplay(type));
    display->name = _getString(json, "name", "");
    switch (type) {
        case DisplayType::Image: {
            auto* image = static_cast<ImageDisplayData*>(display.get());
            // The middle of the image is the default, also when the pivot object gives just one of
            // its two coordinates.
            image->pivot.x = image->pivot.y = 0.5f;
            if (const JsonValue* pivot = _getObject(json, "pivot")) {
                if (!_getNumber(*pivot, "x", 0.5f, image->pivot.x) || !_getNumber(*pivot, "y", 0.5f, image->pivot.y)) {
                    return false;
                }
            }
            break;
        }
        case DisplayType::Armature: {
            auto* armature = static_cast<ArmatureDisplayData*>(display.get());
            armature->inheritAnimation = _getBoolean(json, "inheritAnimation", true);
            const JsonValue* list = _getArray(json, "actions");
            const auto slotActions = _slotActions.find(slotName);
            // The display's own list wins, even an empty one; the slot's list is used when the
            // display has none.
            if (list == nullptr && slotActions != _slotActions.end()) list = slotActions->second;
            std::vector<ActionData*> actions;
            if (!_parseActions(list, ActionType::Play, nullptr, nullptr, actions)) return false;
            for (ActionData* action : actions) armature->addAction(action);
            break;
        }
        case DisplayType::Mesh: {
            auto* mesh = static_cast<MeshDisplayData*>(display.get());
            mesh->vertices.data = _data;
            // The value of "inheritFFD" serves as the default for "inheritDeform", so the latter
            // decides when both are present.
            mesh->vertices.inheritDeform = _getBoolean(json, "inheritDeform", _getBoolean(json, "inheritFFD", true));
            const std::string share = _getString(json, "share", "");
            if (!share.empty()) {
                std::string skinName = _getString(json, "skin", "default");
                if (skinName.empty()) skinName = "default";
                // The display is remembered with the slot, skin and mesh name to look up. The mesh
                // is searched in the same slot as this display.
                _sharedMeshes.push_back({mesh, slotName, skinName, share});
            } else if (!_parseMesh(json, *mesh)) {
                return false;
            }
            break;
        }
        default: {
            auto* box = static_cast<BoundingBoxDisplayData*>(display.get());
            // A missing or unknown subtype gives a rectangle.
            BoundingBoxType subType = BoundingBoxType::Rectangle;
            if (const JsonValue* subTypeJson = member(json, "subType")) {
                if (subTypeJson->IsString()) {
                    const std::string name = engine::StringUtils::lowerCaseAscii(subTypeJson->GetString());
                    subType = name == "ellipse"   ? BoundingBoxType::Ellipse
                              : name == "polygon" ? BoundingBoxType::Polygon
                                                  : BoundingBoxType::Rectangle;
                } else if (subTypeJson->IsInt() && (subTypeJson->GetInt() == 1 || subTypeJson->GetInt() == 2)) {
                    subType = BoundingBoxType(subTypeJson->GetInt());
                }
            }
            BoundingBoxData* data = nullptr;
            if (subType == BoundingBoxType::Rectangle) {
                data = BaseObject::borrowObject<RectangleBoundingBoxData>();
            } else if (subType == BoundingBoxType::Ellipse) {
                data = BaseObject::borrowObject<EllipseBoundingBoxData>();
            } else {
                data = BaseObject::borrowObject<PolygonBoundingBoxData>();
            }
            // The box belongs to the display from here on, so the early returns below need no
            // cleanup of their own.
            box->boundingBox = data;
            int color = 0;
            if (!_getNumber(json, "width", 0.0f, data->width) || !_getNumber(json, "height", 0.0f, data->height) ||
                !_getInt(json, "color", 0, INT_MIN, INT_MAX, color)) {
                return false;
            }
            data->color = unsigned(color);
            if (subType == BoundingBoxType::Polygon &&
                !_parsePolygon(json, *static_cast<PolygonBoundingBoxData*>(data))) {
                return false;
            }
            break;
        }
    }
    display->type = type;
    // A display without a path uses its name, which is why the name is read first.
    display->path = _getString(json, "path", display->name);
    if (const JsonValue* transform = _getObject(json, "transform")) {
        if (!_parseTransform(*transform, display->transform, _scale)) return false;
    }
    result = display.release();
    return true;
}

// Copies the coordinates and derives the enclosing rectangle from them, replacing a width and
// height given in the file. No vertices give an empty rectangle at the origin.
bool ObjectDataParser::_parsePolygon(const JsonValue& json, PolygonBoundingBoxData& polygon) {
    if (const JsonValue* vertices = _getArray(json, "vertices")) {
        for (rapidjson::SizeType i = 0; i < vertices->Size(); ++i)
            polygon.vertices.push_back(float(numberAt(*vertices, i)));
    }
    if (polygon.vertices.size() % 2 != 0) return _fail("a polygon box has an odd number of coordinates");
    float minX = 0.0f, minY = 0.0f, maxX = 0.0f, maxY = 0.0f;
    for (std::size_t i = 0; i < polygon.vertices.size(); i += 2) {
        const float x = polygon.vertices[i], y = polygon.vertices[i + 1];
        if (!std::isfinite(x) || !std::isfinite(y)) return _fail("a polygon box vertex does not fit 32-bit floats");
        // The first vertex starts the limits instead of 0, or a polygon away from the origin would
        // be stretched to it. The vertices (10, 20) and (30, 60) give x 10, y 20, width 20 and
        // height 40.
        minX = i == 0 ? x : std::min(minX, x);
        maxX = i == 0 ? x : std::max(maxX, x);
        minY = i == 0 ? y : std::min(minY, y);
        maxY = i == 0 ? y : std::max(maxY, y);
    }
    polygon.x = minX;
    polygon.y = minY;
    polygon.width = maxX - minX;
    polygon.height = maxY - minY;
    return true;
}

// Writes a record of vertex count, triangle count, float offset, an unused weight offset and the
// triangle indices into the int array, with positions and UVs in the float array. A weight record
// follows directly in both arrays when the mesh has one.
bool ObjectDataParser::_parseMesh(const JsonValue& json, MeshDisplayData& display) {
    const char* name = display.name.c_str();
    // Missing lists are replaced by an empty one, so the size tests below cover them without
    // special cases. A mesh without vertices passes with counts of 0.
    static const JsonValue empty(rapidjson::kArrayType);
    const JsonValue* vertices = _getArray(json, "vertices");
    const JsonValue* uvs = _getArray(json, "uvs");
    const JsonValue* triangles = _getArray(json, "triangles");
    if (vertices == nullptr) vertices = &empty;
    if (uvs == nullptr) uvs = &empty;
    if (triangles == nullptr) triangles = &empty;
    if (vertices->Size() % 2 != 0) return _fail("mesh %s has an odd number of vertex coordinates", name);
    // Both lists hold two numbers per vertex, so their sizes must be equal.
    if (uvs->Size() != vertices->Size())
        return _fail("mesh %s has %u UV values for %u", name, uvs->Size(), vertices->Size());
    if (triangles->Size() % 3 != 0) return _fail("mesh %s has a triangle list not made of threes", name);
    const std::size_t vertexCount = vertices->Size() / 2;
    const std::size_t triangleCount = triangles->Size() / 3;
    if (vertexCount > std::size_t(kMaxCount) || triangleCount > std::size_t(kMaxCount)) {
        return _fail("mesh %s has more than %d vertices or triangles", name, kMaxCount);
    }
    // This offset identifies the mesh later on: deform timelines store it, and the timeline check
    // finds the mesh by it.
    display.vertices.offset = unsigned(_intArray.size());
    _intArray.push_back(int16_t(vertexCount));
    _intArray.push_back(int16_t(triangleCount));
    if (!_pushOffset16(_intArray, _floatArray.size(), "mesh float offset")) return false;
    // The weight-offset entry is written by binary files only.
    _intArray.push_back(0);
    for (rapidjson::SizeType i = 0; i < triangles->Size(); ++i) {
        const double index = numberAt(*triangles, i);
        // The upper limit is the vertex count, at most 32767, so an accepted index fits its entry.
        // With no vertices every index is refused.
        if (!(index >= 0.0 && index < double(vertexCount))) {
            return _fail("triangle index %g of mesh %s is not one of its %zu vertices", index, name, vertexCount);
        }
        _intArray.push_back(int16_t(index));
    }
    // The positions come first as one run and the UVs as a second: four vertices take floats 0 to
    // 7 for positions and 8 to 15 for UVs. Numbers too large for a float are found by the finite
    // test in _checkAndIndex.
    for (rapidjson::SizeType i = 0; i < vertices->Size(); ++i) _floatArray.push_back(float(numberAt(*vertices, i)));
    for (rapidjson::SizeType i = 0; i < uvs->Size(); ++i) _floatArray.push_back(float(numberAt(*uvs, i)));
    const JsonValue* weights = _getArray(json, "weights");
    if (weights != nullptr && weights->Size() > 0) return _parseWeights(json, *vertices, display);
    return true;
}

// Converts each vertex from slot space into the space of every bone that holds it, and stores
// weight, x and y per pair. The matrices used are kept in _meshWeights, because deform key frames
// have to be converted along the same way.
bool ObjectDataParser::_parseWeights(const JsonValue& json, const JsonValue& vertices, MeshDisplayData& display) {
    const char* name = display.name.c_str();
    // The caller has already found this list and seen that it is not empty.
    const JsonValue& weights = *_getArray(json, "weights");
    const std::size_t vertexCount = vertices.Size() / 2;
    MeshWeights info;
    if (const JsonValue* slotPose = _getArray(json, "slotPose")) {
        if (slotPose->Size() < 6) return _fail("slot pose of mesh %s has fewer than 6 values", name);
        info.slotPose =
            Matrix(float(numberAt(*slotPose, 0)), float(numberAt(*slotPose, 1)), float(numberAt(*slotPose, 2)),
                   float(numberAt(*slotPose, 3)), float(numberAt(*slotPose, 4)), float(numberAt(*slotPose, 5)));
    }
    const JsonValue* bonePose = _getArray(json, "bonePose");
    if (bonePose == nullptr || bonePose->Size() % 7 != 0) {
        return _fail("bone pose of weighted mesh %s is missing or not made of sevens", name);
    }
    Borrowed<WeightData> weight;
    weight->offset = unsigned(_intArray.size());
    // Per file bone index: its place in the weight's bone list.
    std::unordered_map<long, std::size_t> local;
    std::vector<Matrix> inverses;
    // Seven numbers per bone: its place in the file's bone list and the six values of its bind
    // matrix.
    for (rapidjson::SizeType g = 0; g < bonePose->Size(); g += 7) {
        const double raw = numberAt(*bonePose, g);
        if (!(raw >= 0.0 && raw < double(_rawBones.size()))) return _fail("mesh %s binds bone %g", name, raw);
        if (local.count(long(raw)) != 0) return _fail("mesh %s lists bone %g twice in its bind pose", name, raw);
        // The place is taken before the push below, so it is the index at which both the inverse
        // matrix and the bone end up. If the file lists the bones 5 and 2, then bone 5 gets place
        // 0 and bone 2 place 1.
        local[long(raw)] = inverses.size();
        Matrix bind(float(numberAt(*bonePose, g + 1)), float(numberAt(*bonePose, g + 2)),
                    float(numberAt(*bonePose, g + 3)), float(numberAt(*bonePose, g + 4)),
                    float(numberAt(*bonePose, g + 5)), float(numberAt(*bonePose, g + 6)));
        // Inverting once per bone lets the vertex loop below merely multiply.
        bind.invert();
        inverses.push_back(bind);
        weight->addBone(_rawBones[std::size_t(raw)]);
    }
    if (weight->bones.size() > std::size_t(kMaxCount)) return _fail("mesh %s binds too many bones", name);
    // The bone-count entry is written by binary files only.
    _intArray.push_back(0);
    if (!_pushOffset16(_intArray, _floatArray.size(), "weight float offset")) return false;
    // Written as places in the sorted bone list, the order the armature keeps, and not as the
    // file's own indices.
    for (const BoneData* bone : weight->bones) _intArray.push_back(int16_t(_sortedBoneIndex[bone]));

    info.inverseBinds.resize(vertexCount);
    rapidjson::SizeType at = 0;
    // The list runs vertex by vertex as a count followed by pairs of bone and weight: 2, 0, 0.7,
    // 3, 0.3 is one vertex held by the bones 0 and 3. The cursor is tested before each read
    // because the list's length follows from its contents.
    for (std::size_t vertex = 0; vertex < vertexCount; ++vertex) {
        if (at >= weights.Size()) return _fail("weights of mesh %s end before its vertices", name);
        const double count = numberAt(weights, at++);
        // Every bone can appear once per vertex at most in a sensible list, so the number of bound
        // bones is the upper limit for the count.
        if (!(count >= 0.0 && count <= double(weight->bones.size()))) {
            return _fail("a vertex of mesh %s has %g weights", name, count);
        }
        _intArray.push_back(int16_t(count));
        Point pose;
        // The slot pose carries the vertex into the space in which the bind matrices are given;
        // the inverse of a bone's matrix then takes it into that bone's space.
        info.slotPose.transformPoint(float(numberAt(vertices, rapidjson::SizeType(vertex * 2))),
                                     float(numberAt(vertices, rapidjson::SizeType(vertex * 2 + 1))), pose);
        for (int i = 0; i < int(count); ++i) {
            if (at + 2 > weights.Size()) return _fail("weights of mesh %s end before its vertices", name);
            const double raw = numberAt(weights, at++);
            const float value = float(numberAt(weights, at++));
            // The range is tested before the conversion to long. A bone that exists in the file
            // but has no bind pose in this mesh is refused as well, since it has no inverse
            // matrix.
            const auto found = raw >= 0.0 && raw < double(_rawBones.size()) ? local.find(long(raw)) : local.end();
            if (found == local.end()) return _fail("mesh %s weights bone %g without a bind pose", name, raw);
            // The place within this mesh's bone list, not the file's index.
            _intArray.push_back(int16_t(found->second));
            Point bonePoint;
            inverses[found->second].transformPoint(pose.x, pose.y, bonePoint);
            _floatArray.push_back(value);
            _floatArray.push_back(bonePoint.x);
            _floatArray.push_back(bonePoint.y);
            // Kept in the order of the pairs. _writeDeformFrame walks these lists to write one
            // delta per pair, and that order has to match the weight record.
            info.inverseBinds[vertex].push_back(inverses[found->second]);
            // Counts pairs, not vertices: three vertices with two bones each give 6.
            ++weight->count;
        }
    }
    if (at != weights.Size()) return _fail("weights of mesh %s hold values past its vertices", name);
    display.vertices.weight = weight.release();
    _meshWeights[&display] = std::move(info);
    return true;
}

// Goes over the waiting meshes until none is left. If A shares B and B shares C, which has its own
// geometry, B is settled first and A after it, in the same round or the next. A round that settles
// nothing means a missing mesh or a circle, so the loop ends either way.
bool ObjectDataParser::_resolveSharedMeshes() {
    std::set<const MeshDisplayData*> pending;
    for (const SharedMesh& shared : _sharedMeshes) pending.insert(shared.display);
    while (!pending.empty()) {
        bool progress = false;
        for (const SharedMesh& shared : _sharedMeshes) {
            if (pending.count(shared.display) == 0) continue;
            const MeshDisplayData* source = _armature->getMesh(shared.skinName, shared.slotName, shared.meshName);
            // A source that is still waiting has no geometry yet; copying from it now would leave
            // this mesh empty.
            if (source == nullptr || source == shared.display || pending.count(source) != 0) continue;
            shared.display->vertices.shareFrom(source->vertices);
            const auto weights = _meshWeights.find(source);
            // The matrices are looked up by display, so the sharing mesh needs an entry of its own
            // for its deform timelines.
            if (weights != _meshWeights.end()) _meshWeights[shared.display] = weights->second;
            pending.erase(shared.display);
            progress = true;
        }
        if (!progress) {
            const SharedMesh& first =
                *std::find_if(_sharedMeshes.begin(), _sharedMeshes.end(),
                              [&](const SharedMesh& shared) { return pending.count(shared.display) != 0; });
            return _fail("mesh %s shares a missing mesh %s", first.display->name.c_str(), first.meshName.c_str());
        }
    }
    return true;
}

bool ObjectDataParser::_parseTransform(const JsonValue& json, Transform& transform, float scale) {
    // All eight numbers are read up front, so one beyond the float range fails the parse even when
    // its spelling is not the one used below.
    float values[8];
    if (!_getNumber(json, "x", 0.0f, values[0]) || !_getNumber(json, "y", 0.0f, values[1]) ||
        !_getNumber(json, "rotate", 0.0f, values[2]) || !_getNumber(json, "skew", 0.0f, values[3]) ||
        !_getNumber(json, "skX", 0.0f, values[4]) || !_getNumber(json, "skY", 0.0f, values[5]) ||
        !_getNumber(json, "scX", 1.0f, values[6]) || !_getNumber(json, "scY", 1.0f, values[7])) {
        return false;
    }
    transform.x = values[0] * scale;
    transform.y = values[1] * scale;
    // The presence of either key selects this spelling, and skX and skY are then ignored. Angles
    // are in degrees in the file and in radians from here on.
    if (member(json, "rotate") != nullptr || member(json, "skew") != nullptr) {
        transform.rotation = Transform::normalizeRadian(values[2] * Transform::DEG_RAD);
        transform.skew = Transform::normalizeRadian(values[3] * Transform::DEG_RAD);
    } else {
        // In the other spelling the y angle is the rotation and the difference is the skew: skX 30
        // and skY 10 give a rotation of 10 degrees and a skew of 20.
        transform.rotation = Transform::normalizeRadian(values[5] * Transform::DEG_RAD);
        transform.skew = Transform::normalizeRadian((values[4] - values[5]) * Transform::DEG_RAD);
    }
    transform.scaleX = values[6];
    transform.scaleY = values[7];
    // Two finite numbers can still overflow when multiplied, so the products are tested as well.
    if (!std::isfinite(transform.x) || !std::isfinite(transform.y) || !std::isfinite(transform.skew) ||
        !std::isfinite(transform.rotation)) {
        return _fail("a transform does not fit 32-bit floats");
    }
    return true;
}

bool ObjectDataParser::_parseColorTransform(const JsonValue& json, ColorTransform& color) {
    float multipliers[4];
    int offsets[4];
    static const char* const multiplierKeys[4] = {"aM", "rM", "gM", "bM"};
    static const char* const offsetKeys[4] = {"aO", "rO", "gO", "bO"};
    for (int i = 0; i < 4; ++i) {
        // Multipliers are percentages: a missing one is 100 and becomes 1.0, while 50 becomes 0.5.
        // Offsets are limited to the 16-bit range and stored unchanged.
        if (!_getNumber(json, multiplierKeys[i], 100.0f, multipliers[i]) ||
            !_getInt(json, offsetKeys[i], 0, -32768, 32767, offsets[i])) {
            return false;
        }
    }
    color.alphaMultiplier = multipliers[0] * 0.01f;
    color.redMultiplier = multipliers[1] * 0.01f;
    color.greenMultiplier = multipliers[2] * 0.01f;
    color.blueMultiplier = multipliers[3] * 0.01f;
    color.alphaOffset = offsets[0];
    color.redOffset = offsets[1];
    color.greenOffset = offsets[2];
    color.blueOffset = offsets[3];
    return true;
}

// Appends to the list it is given. On failure the whole list goes back to the pool, including
// actions that were in it before the call, so callers can simply return. The bone and slot passed
// in apply to actions that name none of their own.
bool ObjectDataParser::_parseActions(const JsonValue* list, ActionType defaultType, const BoneData* bone,
                                     const SlotData* slot, std::vector<ActionData*>& result) {
    if (list == nullptr || !list->IsArray()) return true;
    for (const auto& entry : list->GetArray()) {
        if (!entry.IsObject()) continue;
        Borrowed<ActionData> action;
        action->type = defaultType;
        if (const JsonValue* type = member(entry, "type")) {
            if (type->IsString()) {
                const std::string name = engine::StringUtils::lowerCaseAscii(type->GetString());
                // An unknown type name leaves the caller's default type in place.
                if (name == "play") action->type = ActionType::Play;
                if (name == "frame") action->type = ActionType::Frame;
                if (name == "sound") action->type = ActionType::Sound;
            } else if (type->IsInt() && (type->GetInt() == 0 || type->GetInt() == 10 || type->GetInt() == 11)) {
                action->type = ActionType(type->GetInt());
            }
        }
        // This form sets both type and name, and overrules a "type" and "name" given beside it.
        const JsonValue* gotoAndPlay = member(entry, "gotoAndPlay");
        if (gotoAndPlay != nullptr && gotoAndPlay->IsString()) {
            action->type = ActionType::Play;
            action->name = gotoAndPlay->GetString();
        } else {
            action->name = _getString(entry, "name", "");
        }
        const BoneData* namedBone = _armature->getBone(_getString(entry, "bone", ""));
        const SlotData* namedSlot = _armature->getSlot(_getString(entry, "slot", ""));
        // A name that matches no bone falls back to the caller's bone as if it were missing; slots
        // are handled alike.
        action->bone = namedBone != nullptr ? namedBone : bone;
        action->slot = namedSlot != nullptr ? namedSlot : slot;
        if (!_parseUserData(entry, *action)) {
            returnAll(result);
            return false;
        }
        result.push_back(action.release());
    }
    return true;
}

bool ObjectDataParser::_parseUserData(const JsonValue& json, ActionData& action) {
    const JsonValue* ints = _getArray(json, "ints");
    const JsonValue* floats = _getArray(json, "floats");
    const JsonValue* strings = _getArray(json, "strings");
    // Actions without extra values get no data record, so readers must expect none.
    if (ints == nullptr && floats == nullptr && strings == nullptr) return true;
    Borrowed<UserData> data;
    if (ints != nullptr) {
        for (rapidjson::SizeType i = 0; i < ints->Size(); ++i) {
            const double value = std::trunc(numberAt(*ints, i));
            // Tested on the double before the conversion, which is undefined for values outside
            // int's range.
            if (value < INT_MIN || value > INT_MAX) return _fail("event integer %g does not fit 32 bits", value);
            data->addInt(int(value));
        }
    }
    if (floats != nullptr) {
        for (rapidjson::SizeType i = 0; i < floats->Size(); ++i) {
            const float value = float(numberAt(*floats, i));
            if (!std::isfinite(value)) return _fail("event number does not fit a 32-bit float");
            data->addFloat(value);
        }
    }
    if (strings != nullptr) {
        for (const auto& value : strings->GetArray()) {
            // An entry that is not a string becomes an empty one, so the others keep their index.
            data->addString(value.IsString() ? std::string(value.GetString(), value.GetStringLength()) : "");
        }
    }
    action.setData(data.release());
    return true;
}

// ---------------------------------------------------------------- animations

bool ObjectDataParser::_parseAnimation(const JsonValue& json) {
    Borrowed<AnimationData> animation;
    _animation = animation.get();
    // Both a missing and an empty name become "default", so two unnamed animations in one armature
    // collide and are refused.
    animation->name = _getString(json, "name", "default");
    if (animation->name.empty()) animation->name = "default";
    int frameCount = 0, playTimes = 0;
    if (!_getInt(json, "duration", 1, 0, kMaxCount, frameCount) ||
        !_getInt(json, "playTimes", 1, 0, INT_MAX, playTimes) ||
        !_getNumber(json, "fadeInTime", 0.0f, animation->fadeInTime) ||
        !_getNumber(json, "scale", 1.0f, animation->scale)) {
        return false;
    }
    // At least one frame, so a duration of 0 in the file still gives an animation with a length.
    animation->frameCount = unsigned(std::max(frameCount, 1));
    animation->playTimes = unsigned(playTimes);
    // In seconds: 48 frames at a rate of 24 last 2. The armature's rate was set earlier and is not
    // 0.
    animation->duration = float(animation->frameCount) / float(_armature->frameRate);
    if (!_parseTimelines(json, *animation)) return false;
    if (!_armature->addAnimation(animation.get())) return _fail("two animations are named %s", animation->name.c_str());
    animation.release();
    _animation = nullptr;
    return true;
}

// Writes the timelines in a fixed order: draw order, bones, slots, deforms, constraints, and
// actions at the end. Entries that name a bone, slot, mesh or constraint the armature lacks are
// passed over.
bool ObjectDataParser::_parseTimelines(const JsonValue& json, AnimationData& animation) {
    // The timelines store 16-bit offsets counted from these starts, so the limit of 65535 applies
    // to each animation and not to the whole file.
    animation.frameIntOffset = unsigned(_frameIntArray.size());
    animation.frameFloatOffset = unsigned(_frameFloatArray.size());
    animation.frameOffset = unsigned(_frameArray.size());
    // Actions are gathered from the animation's own frames, from bone frames and from slot display
    // frames, and are merged by position into one timeline.
    _actionFrames.clear();
    if (!_collectActionFrames(_getArray(json, "frame"), nullptr, nullptr)) return false;

    TimelineData* timeline = nullptr;
    if (const JsonValue* zOrder = _getObject(json, "zOrder")) {
        if (!_parseTimeline(zOrder, _getArray(*zOrder, "frame"), TimelineType::ZOrder, 0, 0,
                            &ObjectDataParser::_writeZOrderFrame, timeline)) {
            return false;
        }
        animation.setZOrderTimeline(timeline);
    }

    // Both give the distance from the animation's start to the current end of the array. They must
    // be called before the key frames are written, as they mark where the values will begin.
    const auto floatOffset = [&] { return int(_frameFloatArray.size() - animation.frameFloatOffset); };
    const auto intOffset = [&] { return int(_frameIntArray.size() - animation.frameIntOffset); };
    if (const JsonValue* bones = _getArray(json, "bone")) {
        struct BoneKind {
            OwnerMembers::Key key;
            TimelineType type;
            int valueCount;
            FrameWriter writer;
        };
        // The value counts have to agree with valuesPerFrame and with what each writer appends. A
        // bone may use several kinds at once; its timelines are then listed in this order.
        static const BoneKind kinds[] = {
            {OwnerMembers::TranslateFrame, TimelineType::BoneTranslate, 2, &ObjectDataParser::_writeTranslateFrame},
            {OwnerMembers::RotateFrame, TimelineType::BoneRotate, 2, &ObjectDataParser::_writeRotateFrame},
            {OwnerMembers::ScaleFrame, TimelineType::BoneScale, 2, &ObjectDataParser::_writeScaleFrame},
            {OwnerMembers::Frame, TimelineType::BoneAll, 6, &ObjectDataParser::_writeBoneAllFrame},
        };
        OwnerMembers members;
        for (const auto& boneJson : bones->GetArray()) {
            members.scan(boneJson);
            const JsonValue* name = members[OwnerMembers::Name];
            const BoneData* bone = name != nullptr && name->IsString()
                                       ? _armature->getBone(std::string(name->GetString(), name->GetStringLength()))
                                       : _armature->getBone("");
            if (bone == nullptr) continue;
            std::vector<TimelineData*>* list = nullptr;
            for (const BoneKind& kind : kinds) {
                const JsonValue* frames = members.array(kind.key);
                if (frames == nullptr || frames->Size() == 0) continue;
                // Scale and offset belong to the bone and hold for its kinds, so they are read
                // ahead of its first list with key frames and kept in members for the following
                // calls.
                if (list == nullptr && !_timelineTiming(members[OwnerMembers::Scale], members[OwnerMembers::Offset])) {
                    return false;
                }
                // Bone frames of this kind may carry events; the lists of the other kinds are not
                // searched for them.
                if (kind.type == TimelineType::BoneAll && !_collectActionFrames(frames, bone, nullptr)) return false;
                if (!_parseTimeline(nullptr, frames, kind.type, kind.valueCount, floatOffset(), kind.writer,
                                    timeline)) {
                    return false;
                }
                if (timeline == nullptr) continue;
                // One lookup per bone rather than per timeline.
                if (list == nullptr) list = &animation.boneTimelines[bone->name];
                // The pointer into the map stays usable because nothing else is inserted while
                // this bone's kinds are processed.
                list->push_back(timeline);
            }
        }
    }

    if (const JsonValue* slots = _getArray(json, "slot")) {
        OwnerMembers members;
        for (const auto& slotJson : slots->GetArray()) {
            members.scan(slotJson);
            const JsonValue* name = members[OwnerMembers::Name];
            SlotData* slot = name != nullptr && name->IsString()
                                 ? _armature->getSlot(std::string(name->GetString(), name->GetStringLength()))
                                 : _armature->getSlot("");
            if (slot == nullptr) continue;
            _slot = slot;
            const JsonValue* displayFrames = members.array(OwnerMembers::DisplayFrame);
            const JsonValue* colorFrames = members.array(OwnerMembers::ColorFrame);
            if (displayFrames == nullptr && colorFrames == nullptr) {
                // Older data: one list for both.
                displayFrames = colorFrames = members.array(OwnerMembers::Frame);
            }
            // True here means that neither list holds a key frame, so there is no timing to read.
            const bool timed = (displayFrames == nullptr || displayFrames->Size() == 0) &&
                               (colorFrames == nullptr || colorFrames->Size() == 0);
            if (!timed && !_timelineTiming(members[OwnerMembers::Scale], members[OwnerMembers::Offset])) {
                return false;
            }
            if (displayFrames != nullptr) {
                // Actions are taken from the display list alone. With older data the colour list
                // is the same list, and gathering from both would double them.
                if (!_collectActionFrames(displayFrames, nullptr, slot) ||
                    !_parseTimeline(nullptr, displayFrames, TimelineType::SlotDisplay, 0, 0,
                                    &ObjectDataParser::_writeDisplayFrame, timeline)) {
                    return false;
                }
                animation.addSlotTimeline(slot, timeline);
            }
            if (colorFrames != nullptr) {
                if (!_parseTimeline(nullptr, colorFrames, TimelineType::SlotColor, 1, intOffset(),
                                    &ObjectDataParser::_writeColorFrame, timeline)) {
                    return false;
                }
                animation.addSlotTimeline(slot, timeline);
            }
            _slot = nullptr;
        }
    }

    if (const JsonValue* deforms = _getArray(json, "ffd")) {
        for (const auto& deformJson : deforms->GetArray()) {
            std::string skinName = _getString(deformJson, "skin", "default");
            if (skinName.empty()) skinName = "default";
            const std::string slotName = _getString(deformJson, "slot", "");
            const MeshDisplayData* mesh = _armature->getMesh(skinName, slotName, _getString(deformJson, "name", ""));
            SlotData* slot = _armature->getSlot(slotName);
            const JsonValue* frames = _getArray(deformJson, "frame");
            // A deform that finds no target or has no key frames must be skipped before its header
            // is written, or unused entries would remain in the array.
            if (mesh == nullptr || slot == nullptr || frames == nullptr || frames->Size() == 0) continue;
            _deformMesh = mesh;
            // The arrays are not in place yet: count from the ones being written.
            const VerticesData& vertices = mesh->vertices;
            // Two coordinates per vertex, or per pair of vertex and bone when the mesh is
            // weighted: 4 vertices give 8 values, and 6 pairs give 12.
            const std::size_t deformCount =
                vertices.weight != nullptr
                    ? std::size_t(vertices.weight->count) * 2
                    : std::size_t(_intArray[vertices.offset + BinaryOffset::MeshVertexCount]) * 2;
            // Taken before the five header entries are pushed. It is handed to _parseTimeline in
            // the place of the value count, where the reader of a deform timeline looks for it.
            const int header = intOffset();
            // The value count equals the full deform count with offset 0, so the key frames hold
            // all the values and no constant ones are needed. The tests run from left to right,
            // which puts the header in front of the key frames.
            if (!_pushOffset16(_frameIntArray, mesh->vertices.offset, "deform mesh offset") ||
                !_pushInt16(_frameIntArray, double(deformCount), "deform count") ||
                !_pushInt16(_frameIntArray, double(deformCount), "deform value count") ||
                !_pushInt16(_frameIntArray, 0, "deform value offset") ||
                !_pushOffset16(_frameIntArray, std::size_t(floatOffset()), "deform float offset") ||
                !_parseTimeline(&deformJson, frames, TimelineType::SlotDeform, header, floatOffset(),
                                &ObjectDataParser::_writeDeformFrame, timeline)) {
                return false;
            }
            animation.addSlotTimeline(slot, timeline);
            _deformMesh = nullptr;
        }
    }

    if (const JsonValue* constraints = _getArray(json, "ik")) {
        for (const auto& constraintJson : constraints->GetArray()) {
            const ConstraintData* constraint = _armature->getConstraint(_getString(constraintJson, "name", ""));
            if (constraint == nullptr) continue;
            if (!_parseTimeline(&constraintJson, _getArray(constraintJson, "frame"), TimelineType::IKConstraint, 2,
                                intOffset(), &ObjectDataParser::_writeIKFrame, timeline)) {
                return false;
            }
            animation.addConstraintTimeline(constraint, timeline);
        }
    }
    // Written after the loops above because any of the earlier frame lists may still add actions.
    return _writeActionTimeline(animation);
}

// Keeps both values as whole hundredths for the header: a scale of 1.5 becomes 150 and an offset
// of 0.25 becomes 25. They stay set for the following _parseTimeline calls that pass no owner.
bool ObjectDataParser::_timelineTiming(const JsonValue* scale, const JsonValue* offset) {
    float scaleValue = 1.0f, offsetValue = 0.0f;
    if (!_number(scale, "scale", 1.0f, scaleValue) || !_number(offset, "offset", 0.0f, offsetValue)) return false;
    _timelineScale = roundHalfUp(double(scaleValue) * 100.0);
    _timelineOffset = roundHalfUp(double(offsetValue) * 100.0);
    return true;
}

// Works out the positions first, then writes the header, and then lets the writer append one
// record per key frame. An empty or missing list succeeds with a null result, so callers must
// allow for that.
bool ObjectDataParser::_parseTimeline(const JsonValue* timelineJson, const JsonValue* frames, TimelineType type,
                                      int valueCount, int valueOffset, FrameWriter writeFrame, TimelineData*& result) {
    result = nullptr;
    if (frames == nullptr || frames->Size() == 0) return true;
    // Without an owner entry here, the caller has read the timing.
    if (timelineJson != nullptr && !_timelineTiming(member(*timelineJson, "scale"), member(*timelineJson, "offset"))) {
        return false;
    }
    const long frameCount = long(_animation->frameCount);
    // Key frames start where the ones before end; those starting past the
    // animation's end are dropped.
    std::vector<int>& positions = _positions;
    positions.clear();
    _frames.resize(frames->Size());
    long position = 0;
    for (const auto& frame : frames->GetArray()) {
        // A key frame that starts exactly at the end is kept. With 10 frames and the durations 4,
        // 6, 3, 2 the positions are 0, 4 and 10; the fourth would start at 13 and is dropped.
        if (position > frameCount) break;
        FrameMembers& members = _frames[positions.size()];
        members.scan(frame);
        positions.push_back(int(position));
        int duration = 0;
        // A duration of 0 is allowed and gives the next key frame the same position.
        if (!_integer(members[FrameMembers::Duration], "duration", 1, 0, kMaxCount, duration)) return false;
        position += duration;
    }
    const std::size_t keyFrameCount = positions.size();
    if (keyFrameCount > std::size_t(kMaxCount)) return _fail("a timeline has more than %d key frames", kMaxCount);

    const std::size_t header = _timelineArray.size();
    if (!_pushUint16(_timelineArray, _timelineScale, "timeline scale") ||
        !_pushUint16(_timelineArray, _timelineOffset, "timeline offset") ||
        !_pushUint16(_timelineArray, double(keyFrameCount), "key-frame count") ||
        !_pushUint16(_timelineArray, valueCount, "timeline value count") ||
        !_pushUint16(_timelineArray, valueOffset, "timeline value offset")) {
        return false;
    }
    // Room for the offsets is made behind the five header entries, because each offset is known
    // only once the records before it have been written.
    _timelineArray.resize(header + BinaryOffset::TimelineFrameOffset + keyFrameCount, 0);
    // Rotations are unwrapped along one timeline, so the first key frame must not look back at
    // another bone's.
    _firstRotation = true;
    for (std::size_t i = 0; i < keyFrameCount; ++i) {
        const std::size_t relative = _frameArray.size() - _animation->frameOffset;
        if (relative > 65535) return _fail("key frames of animation %s exceed 65535 entries", _animation->name.c_str());
        // Recorded before the writer runs, while the end of the array is still the start of this
        // record.
        _timelineArray[header + BinaryOffset::TimelineFrameOffset + i] = uint16_t(relative);
        // The number of frames until the next key frame, or until the animation's end for the last
        // one. The positions 0, 4 and 10 with 10 frames give the spans 4, 6 and 0.
        const int span = int((i + 1 < keyFrameCount ? positions[i + 1] : frameCount) - positions[i]);
        if (!(this->*writeFrame)(_frames[i], positions[i], span)) return false;
    }
    Borrowed<TimelineData> timeline;
    timeline->type = type;
    timeline->offset = unsigned(header);
    // Registers the timeline for the frame table that is built when the whole file has been read.
    _madeTimeline(timeline.get(), _animation, _armature);
    result = timeline.release();
    return true;
}

// Begins the record of the tweened kinds: position, tween type, and then the strength or the
// samples when the type has them. The kind's own writer adds its values to the value arrays
// afterwards. A curve takes precedence over an easing number.
bool ObjectDataParser::_writeTweenFrame(const FrameMembers& frame, int position, int span) {
    _frameArray.push_back(int16_t(position));
    const JsonValue* curve = frame[FrameMembers::Curve];
    if (curve != nullptr && !curve->IsArray()) curve = nullptr;
    const JsonValue* easing = frame[FrameMembers::TweenEasing];
    // A key frame spanning no frames never tweens.
    if (span > 0 && curve != nullptr && curve->Size() >= 4) {
        _curveValues.resize(curve->Size());
        for (rapidjson::SizeType i = 0; i < curve->Size(); ++i) _curveValues[i] = numberAt(*curve, i);
        curvePieces(_curveValues, _curvePieces, _curveStarts);
        // The samples lie strictly between the ends, which are known to be 0 and 1. A span of 3
        // gives 4 samples at x = 0.2, 0.4, 0.6 and 0.8.
        const int samples = span + 1;
        _frameArray.push_back(int16_t(TweenType::Curve));
        if (!_pushInt16(_frameArray, samples, "curve sample count")) return false;
        // Each sample is searched from t = x, apart from the others, so the
        // searches overlap in the processor.
        for (int i = 0; i < samples; ++i) {
            const double x = double(i + 1) / double(samples + 1);
            double t = x;
            // Values are stored in ten-thousandths: 0.5 becomes 5000, and curves may overshoot up
            // to about 3.27 either way.
            const double y = sampleCurve(_curvePieces, _curveStarts, x, t) * 10000.0;
            // The limits are one wider than the entry's range because the conversion below cuts
            // the fraction: -32768.9 still becomes -32768.
            if (!(y > -32769.0 && y < 32768.0)) return _fail("a curve sample does not fit a 16-bit entry");
            _frameArray.push_back(int16_t(long(y)));
        }
    } else if (span > 0 && easing != nullptr && easing->IsNumber()) {
        const double value = easing->GetDouble();
        if (value == 0.0) {
            _frameArray.push_back(int16_t(TweenType::Line));
            // A straight tween has no strength, so the record ends after the type.
            return true;
        }
        // Sign and size choose the tween, and the strength is kept in hundredths: -0.5 gives
        // QuadIn with 50, 0.8 gives QuadOut with 80, and 1.5 gives QuadInOut with 50.
        const TweenType type = value < 0.0    ? TweenType::QuadIn
                               : value <= 1.0 ? TweenType::QuadOut
                                              : TweenType::QuadInOut;
        const double strength = value < 0.0 ? -value : value <= 1.0 ? value : value - 1.0;
        _frameArray.push_back(int16_t(type));
        const double stored = roundHalfUp(strength * 100.0);
        if (!(stored <= 32767.0)) return _fail("tween easing %g does not fit a 16-bit entry", value);
        _frameArray.push_back(int16_t(stored));
    } else {
        // Reached when there is neither a usable curve nor a numeric easing, which includes an
        // easing of null, and when the key frame spans no frames.
        _frameArray.push_back(int16_t(TweenType::None));
    }
    return true;
}

// The default stands for a missing coordinate, so it must be the value that changes nothing: 0 for
// a translation, 1 for a scale.
bool ObjectDataParser::_writeValues(const FrameMembers& frame, float defaultValue) {
    float x = 0.0f, y = 0.0f;
    if (!_number(frame[FrameMembers::X], "x", defaultValue, x) ||
        !_number(frame[FrameMembers::Y], "y", defaultValue, y)) {
        return false;
    }
    _frameFloatArray.push_back(x);
    _frameFloatArray.push_back(y);
    return true;
}

bool ObjectDataParser::_writeTranslateFrame(const FrameMembers& frame, int position, int span) {
    return _writeTweenFrame(frame, position, span) && _writeValues(frame, 0.0f);
}

bool ObjectDataParser::_writeScaleFrame(const FrameMembers& frame, int position, int span) {
    return _writeTweenFrame(frame, position, span) && _writeValues(frame, 1.0f);
}

// Turns angles into a continuous run, so that plain interpolation between two key frames moves the
// intended way. After 170 degrees, an angle of -170 is stored as 190: the shortest step is 20.
bool ObjectDataParser::_writeRotation(float rawRotation) {
    float rotation = Transform::normalizeRadian(rawRotation);
    if (!_firstRotation) {
        // Unwrapped against the key frame before: the shortest turn, or the
        // turns its "clockwise" asks for.
        float step = Transform::normalizeRadian(rawRotation - _previousRotation);
        // Adds PI_D, a full turn, as often as asked. When the shortest step already goes the
        // requested way it counts as the first turn: with "clockwise" 1 a step of 20 degrees stays
        // 20, while a step of -20 becomes 340.
        if (_previousClockwise > 0) {
            step += Transform::PI_D * float(step > 0.0f ? _previousClockwise - 1 : _previousClockwise);
        } else if (_previousClockwise < 0) {
            step += Transform::PI_D * float(step < 0.0f ? _previousClockwise + 1 : _previousClockwise);
        }
        rotation = _previousRotation + step;
    }
    _firstRotation = false;
    // The unwrapped angle is remembered, so the turns of earlier key frames carry on into the
    // later ones.
    _previousRotation = rotation;
    _frameFloatArray.push_back(rotation);
    return true;
}

bool ObjectDataParser::_writeRotateFrame(const FrameMembers& frame, int position, int span) {
    float rotate = 0.0f, skew = 0.0f;
    int clockwise = 0;
    if (!_writeTweenFrame(frame, position, span) || !_number(frame[FrameMembers::Rotate], "rotate", 0.0f, rotate) ||
        !_number(frame[FrameMembers::Skew], "skew", 0.0f, skew) ||
        !_integer(frame[FrameMembers::Clockwise], "clockwise", 0, -kMaxCount, kMaxCount, clockwise)) {
        return false;
    }
    _writeRotation(rotate * Transform::DEG_RAD);
    // Set after the rotation is written: the number belongs to the stretch that begins at this key
    // frame and is used for the next one. The other order would apply it one key frame too early.
    _previousClockwise = clockwise;
    // Skew is brought into the normal range but not unwrapped against the key frame before.
    _frameFloatArray.push_back(Transform::normalizeRadian(skew * Transform::DEG_RAD));
    return true;
}

// Appends six floats in a fixed order: x, y, rotation, skew, scale x, scale y. Without a transform
// object the values of a freshly made Transform are written.
bool ObjectDataParser::_writeBoneAllFrame(const FrameMembers& frame, int position, int span) {
    Transform transform;
    int clockwise = 0;
    if (!_writeTweenFrame(frame, position, span) ||
        !_integer(frame[FrameMembers::TweenRotate], "tweenRotate", 0, -kMaxCount, kMaxCount, clockwise)) {
        return false;
    }
    const JsonValue* transformJson = frame[FrameMembers::Transform];
    // The scale of 1 keeps positions in the file's units; the parse scale is not applied to key
    // frames here, as it is not in _writeTranslateFrame.
    if (transformJson != nullptr && transformJson->IsObject() && !_parseTransform(*transformJson, transform, 1.0f)) {
        return false;
    }
    _frameFloatArray.push_back(transform.x);
    _frameFloatArray.push_back(transform.y);
    _writeRotation(transform.rotation);
    // As in _writeRotateFrame, this takes effect at the next key frame and so follows the
    // rotation.
    _previousClockwise = clockwise;
    _frameFloatArray.push_back(transform.skew);
    _frameFloatArray.push_back(transform.scaleX);
    _frameFloatArray.push_back(transform.scaleY);
    return true;
}

bool ObjectDataParser::_writeDisplayFrame(const FrameMembers& frame, int position, int) {
    int index = 0;
    if (!_integer(frame[FrameMembers::DisplayIndex], "displayIndex", 0, -32768, kMaxCount, index) ||
        !_integer(frame[FrameMembers::Value], "value", index, -32768, kMaxCount, index)) {
        return false;
    }
    _frameArray.push_back(int16_t(position));
    // Displays switch without a tween, so the second entry holds the index where tweened kinds
    // have the tween type.
    _frameArray.push_back(int16_t(index));
    return true;
}

bool ObjectDataParser::_writeColorFrame(const FrameMembers& frame, int position, int span) {
    if (!_writeTweenFrame(frame, position, span)) return false;
    const JsonValue* colorJson = frame[FrameMembers::Value];
    // "value" is preferred, and "color" is tried when it is missing or not an object. If neither
    // is an object, the key frame uses the default record.
    if (colorJson == nullptr || !colorJson->IsObject()) colorJson = frame[FrameMembers::Color];
    if (colorJson != nullptr && !colorJson->IsObject()) colorJson = nullptr;
    std::size_t record = 0;
    if (colorJson != nullptr) {
        static const char* const keys[8] = {"aM", "rM", "gM", "bM", "aO", "rO", "gO", "bO"};
        record = _intArray.size();
        // Four multipliers in percent and then four offsets, rounded to whole numbers. The check
        // of colour timelines expects these eight entries in one run.
        for (int i = 0; i < 8; ++i) {
            float value = 0.0f;
            if (!_getNumber(*colorJson, keys[i], i < 4 ? 100.0f : 0.0f, value) ||
                !_pushInt16(_intArray, roundHalfUp(value), "colour value")) {
                return false;
            }
        }
    } else {
        // One shared record per file for key frames without a colour.
        if (_defaultColorOffset < 0) {
            _defaultColorOffset = int(_intArray.size());
            // Full multipliers and zero offsets, a colour that changes nothing.
            for (int i = 0; i < 8; ++i) _intArray.push_back(int16_t(i < 4 ? 100 : 0));
        }
        record = std::size_t(_defaultColorOffset);
    }
    // The key frame stores just the record's offset, and the colour itself stays in the int array.
    // An offset above 65535 cannot be stored and fails the parse.
    return _pushOffset16(_frameIntArray, record, "colour record offset");
}

// Writes the full set of deform values for the key frame, however few the file gives, because the
// values of each key frame are found by a fixed step.
bool ObjectDataParser::_writeDeformFrame(const FrameMembers& frame, int position, int span) {
    if (!_writeTweenFrame(frame, position, span)) return false;
    const VerticesData& vertices = _deformMesh->vertices;
    const std::size_t vertexCount = std::size_t(_intArray[vertices.offset + BinaryOffset::MeshVertexCount]);
    int offset = 0;
    // Counts coordinates, not vertices: an offset of 2 with two deltas moves the second vertex
    // alone.
    if (!_integer(frame[FrameMembers::Offset], "offset", 0, 0, INT_MAX, offset)) return false;
    const JsonValue* deltas = frame[FrameMembers::Vertices];
    if (deltas != nullptr && !deltas->IsArray()) deltas = nullptr;
    const std::size_t given = deltas != nullptr ? deltas->Size() : 0;
    // Slot-space deltas per vertex coordinate; missing ones are 0.
    const auto delta = [&](std::size_t i) {
        return i >= std::size_t(offset) && i - std::size_t(offset) < given
                   ? float(numberAt(*deltas, rapidjson::SizeType(i - std::size_t(offset))))
                   : 0.0f;
    };
    if (vertices.weight == nullptr) {
        // Without weights the deltas stay in slot space, two per vertex.
        for (std::size_t i = 0; i < vertexCount * 2; ++i) _frameFloatArray.push_back(delta(i));
        return true;
    }
    // Weighted: one bone-space delta per (vertex, bone) pair.
    const MeshWeights& weights = _meshWeights[_deformMesh];
    for (std::size_t vertex = 0; vertex < vertexCount; ++vertex) {
        Point slotDelta;
        // The last argument marks a displacement: rotation and scale apply to it, while the
        // translation is left out. With the translation, a delta of zero would move the vertex.
        weights.slotPose.transformPoint(delta(vertex * 2), delta(vertex * 2 + 1), slotDelta, true);
        // The same matrices in the same order as the pairs of the weight record, which yields two
        // floats per pair and so the deform count written in the header.
        for (const Matrix& inverse : weights.inverseBinds[vertex]) {
            Point boneDelta;
            inverse.transformPoint(slotDelta.x, slotDelta.y, boneDelta, true);
            _frameFloatArray.push_back(boneDelta.x);
            _frameFloatArray.push_back(boneDelta.y);
        }
    }
    return true;
}

bool ObjectDataParser::_writeIKFrame(const FrameMembers& frame, int position, int span) {
    float weight = 1.0f;
    if (!_writeTweenFrame(frame, position, span) || !_number(frame[FrameMembers::Weight], "weight", 1.0f, weight)) {
        return false;
    }
    // The bend flag comes first and the weight second, in hundredths: 0.5 is stored as 50. A
    // missing flag counts as true.
    _frameIntArray.push_back(int16_t(_boolean(frame[FrameMembers::BendPositive], true) ? 1 : 0));
    return _pushInt16(_frameIntArray, roundHalfUp(double(weight) * 100.0), "IK weight");
}

bool ObjectDataParser::_writeZOrderFrame(const FrameMembers& frame, int position, int) {
    _frameArray.push_back(int16_t(position));
    const JsonValue* zOrder = frame[FrameMembers::ZOrder];
    if (zOrder == nullptr || !zOrder->IsArray() || zOrder->Size() == 0) {
        // A count of 0 stands for the setup order, so the record needs no list.
        _frameArray.push_back(0);
        return true;
    }
    if (zOrder->Size() % 2 != 0) return _fail("a draw-order key frame holds an odd number of values");
    // Each pair moves a slot (in slot order) by its shift; the other slots
    // fill the remaining places in setup order.
    const int slotCount = int(_armature->sortedSlots.size());
    // The index is a place in the draw order and the value is the slot drawn there; -1 marks a
    // place still free. With four slots and the pair 0, 2, slot 0 goes to place 2 and the others
    // fill up to 1, 2, 0, 3.
    std::vector<int> order(std::size_t(slotCount), -1);
    std::vector<int> unchanged;
    int next = 0;
    for (rapidjson::SizeType i = 0; i < zOrder->Size(); i += 2) {
        const double slot = numberAt(*zOrder, i);
        const double target = slot + numberAt(*zOrder, i + 1);
        // Pairs must come in rising slot order, which the test against next enforces and which
        // also rules out naming a slot twice. Two slots cannot move to the same place.
        if (!(slot >= next && slot < slotCount) || !(target >= 0 && target < slotCount) || order[int(target)] != -1) {
            return _fail("a draw-order key frame moves slot %g to %g", slot, target);
        }
        while (next < int(slot)) unchanged.push_back(next++);
        // The loop before has brought next up to this slot, so storing next stores the slot and
        // steps past it.
        order[int(target)] = next++;
    }
    while (next < slotCount) unchanged.push_back(next++);
    std::size_t fill = 0;
    for (int& entry : order) {
        // Each moved slot fills one place, so exactly as many places are free as there are unmoved
        // slots, and the list cannot run out.
        if (entry == -1) entry = unchanged[fill++];
    }
    _frameArray.push_back(int16_t(slotCount));
    for (const int entry : order) _frameArray.push_back(int16_t(entry));
    return true;
}

// Walks the positions in the way _parseTimeline does, adds the actions it finds to the armature
// and notes their indices under the position. Within one frame "events" come first, then the
// single names, then "actions".
bool ObjectDataParser::_collectActionFrames(const JsonValue* frames, const BoneData* bone, const SlotData* slot) {
    if (frames == nullptr) return true;
    long position = 0;
    for (const auto& frame : frames->GetArray()) {
        if (position > long(_animation->frameCount)) break;
        std::vector<ActionData*> actions;
        if (!_parseActions(_getArray(frame, "events"), ActionType::Frame, bone, slot, actions)) return false;
        static const struct {
            const char* key;
            ActionType type;
        } named[] = {{"event", ActionType::Frame}, {"sound", ActionType::Sound}, {"action", ActionType::Play}};
        for (const auto& kind : named) {
            const JsonValue* name = member(frame, kind.key);
            if (name == nullptr || !name->IsString()) continue;
            // Goes straight into the list, which is returned to the pool as a whole if the parse
            // of "actions" below fails.
            auto* action = BaseObject::borrowObject<ActionData>();
            action->type = kind.type;
            action->name = name->GetString();
            action->bone = bone;
            action->slot = slot;
            actions.push_back(action);
        }
        if (!_parseActions(_getArray(frame, "actions"), ActionType::Play, bone, slot, actions)) return false;
        for (ActionData* action : actions) {
            // The size before adding is the index that the action is about to get, so the two
            // lines must stay in this order.
            _actionFrames[int(position)].push_back(int(_armature->actions.size()));
            _armature->addAction(action, false);
        }
        // Key frames store these indices in 16-bit entries, so the armature's whole list is
        // limited, across its animations.
        if (_armature->actions.size() > std::size_t(kMaxCount))
            return _fail("more than %d key-frame actions", kMaxCount);
        int duration = 0;
        if (!_getInt(frame, "duration", 1, 0, kMaxCount, duration)) return false;
        position += duration;
    }
    return true;
}

bool ObjectDataParser::_writeActionTimeline(AnimationData& animation) {
    if (_actionFrames.empty()) return true;
    // Creates an entry for position 0 when no action lies there, as the first key frame of a
    // timeline has to be at 0. It is then written with a count of 0.
    _actionFrames[0];
    const std::size_t keyFrameCount = _actionFrames.size();
    const std::size_t header = _timelineArray.size();
    // A scale of 100 and an offset of 0 mean unchanged timing; the two zeros after the count say
    // that the key frames have no entries in a value array.
    _timelineArray.push_back(100);
    _timelineArray.push_back(0);
    if (!_pushUint16(_timelineArray, double(keyFrameCount), "action key-frame count")) return false;
    _timelineArray.push_back(0);
    _timelineArray.push_back(0);
    _timelineArray.resize(header + BinaryOffset::TimelineFrameOffset + keyFrameCount, 0);
    std::size_t i = 0;
    for (const auto& frame : _actionFrames) {
        const std::size_t relative = _frameArray.size() - animation.frameOffset;
        if (relative > 65535) return _fail("key frames of animation %s exceed 65535 entries", animation.name.c_str());
        _timelineArray[header + BinaryOffset::TimelineFrameOffset + i++] = uint16_t(relative);
        // The record is the position, the number of actions and their indices in the armature's
        // action list.
        _frameArray.push_back(int16_t(frame.first));
        if (!_pushInt16(_frameArray, double(frame.second.size()), "action count")) return false;
        for (const int action : frame.second) _frameArray.push_back(int16_t(action));
    }
    Borrowed<TimelineData> timeline;
    timeline->type = TimelineType::Action;
    timeline->offset = unsigned(header);
    _madeTimeline(timeline.get(), &animation, _armature);
    animation.setActionTimeline(timeline.release());
    return true;
}

// ---------------------------------------------------------------- atlases

bool ObjectDataParser::parseTextureAtlasData(const char* rawData, std::size_t length,
                                             TextureAtlasData& textureAtlasData, float scale) {
    _resetError();
    if (rawData == nullptr) {
        // Running out of embedded atlases is not logged as a failure, so the last error stays
        // empty and a caller can tell it from a malformed atlas.
        if (_nextEmbeddedAtlas >= _embeddedAtlases.Size()) return false;
        // The place moves on even when this atlas is refused, so the next call tries the one after
        // it.
        return _parseTextureAtlas(_embeddedAtlases[_nextEmbeddedAtlas++], textureAtlasData, scale);
    }
    rapidjson::Document document;
    return _beginDocument(rawData, length, document) && _parseTextureAtlas(document, textureAtlasData, scale);
}

// Fills the caller's record step by step, so after a failure it may hold part of the atlas.
bool ObjectDataParser::_parseTextureAtlas(const JsonValue& json, TextureAtlasData& atlas, float scale) {
    if (!json.IsObject()) return _fail("an atlas is not an object");
    int width = 0, height = 0;
    float atlasScale = 1.0f;
    if (!_getInt(json, "width", 0, 0, INT_MAX, width) || !_getInt(json, "height", 0, 0, INT_MAX, height) ||
        !_getNumber(json, "scale", 1.0f, atlasScale)) {
        return false;
    }
    // The file's scale is a divisor below, so 0 and negative values are refused.
    if (!(atlasScale > 0.0f) || !std::isfinite(scale)) return _fail("atlas scale %g is not positive", atlasScale);
    atlas.format = textureFormatOf(_getString(json, "format", ""));
    atlas.width = unsigned(width);
    atlas.height = unsigned(height);
    // A scale of 1 counts as not given, and the file's own value is used: an atlas made at 0.5
    // gets a factor of 2. Another scale replaces the file's value entirely.
    atlas.scale = scale == 1.0f ? 1.0f / atlasScale : scale;
    atlas.name = _getString(json, "name", "");
    atlas.imagePath = _getString(json, "imagePath", "");
    const JsonValue* regions = _getArray(json, "SubTexture");
    // An atlas without regions is valid and has no textures.
    if (regions == nullptr) return true;
    for (const auto& regionJson : regions->GetArray()) {
        // The atlas makes the record itself, so the texture is of the kind that this atlas works
        // with.
        Borrowed<TextureData> texture(atlas.createTexture());
        if (texture.get() == nullptr) return _fail("the atlas made no texture record");
        Rectangle& region = texture->region;
        float frameX = 0.0f, frameY = 0.0f, frameWidth = 0.0f, frameHeight = 0.0f;
        if (!_getNumber(regionJson, "x", 0.0f, region.x) || !_getNumber(regionJson, "y", 0.0f, region.y) ||
            !_getNumber(regionJson, "width", 0.0f, region.width) ||
            !_getNumber(regionJson, "height", 0.0f, region.height) || !_getNumber(regionJson, "frameX", 0.0f, frameX) ||
            !_getNumber(regionJson, "frameY", 0.0f, frameY) ||
            !_getNumber(regionJson, "frameWidth", 0.0f, frameWidth) ||
            !_getNumber(regionJson, "frameHeight", 0.0f, frameHeight)) {
            return false;
        }
        texture->rotated = _getBoolean(regionJson, "rotated", false);
        texture->name = _getString(regionJson, "name", "");
        // A trim rectangle only when it has an area.
        if (frameWidth > 0.0f && frameHeight > 0.0f) {
            texture->setFrame(new Rectangle(frameX, frameY, frameWidth, frameHeight));
        }
        atlas.addTexture(texture.release());
    }
    return true;
}

} // namespace dragonBones
