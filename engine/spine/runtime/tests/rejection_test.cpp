// Malformed skeletons: each fails the whole read with the reader's reason and
// leaves nothing allocated (the fixture checks that after every test).
#include "engine/spine/runtime/tests/support/SpineTestSupport.h"

#include <cstring>
#include <functional>
#include <limits>
#include <memory>

using namespace spine;
using spinetest::SpineTest;

namespace {

using RejectionTest = SpineTest;

// Runs one read and checks both halves of a rejection: a null result and an error that contains
// `reason`. The checks are EXPECTs, so a failing case is reported and the caller's loop goes on to
// the next one.
void expectRejected(const std::string& input, bool binary, const char* reason) {
    spinetest::PlainLoader loader;
    std::string error;
    SkeletonData* data =
        binary ? spinetest::readBinary(input, loader, 1, &error) : spinetest::readJson(input, loader, 1, &error);
    EXPECT_EQ(data, nullptr);
    // Does nothing after a proper rejection, since the pointer is null. If a malformed input was
    // read after all, this frees the result, so that the failure is not also reported as a leak by
    // the fixture.
    delete data;
    // Only part of the message has to match, which leaves the reader free to add names or
    // positions around it. An empty error contains none of the reasons and fails here too.
    EXPECT_NE(error.find(reason), std::string::npos) << "error was: " << error;
}

// A skeleton with two bones, two slots, an IK constraint, a skin with a
// weighted mesh, a linked mesh and a box, an event and an animation; each
// case replaces one piece of it.
std::string jsonWith(const std::string& from, const std::string& to) {
    // The mesh has three uv pairs, so three vertices, but 15 numbers in "vertices", which makes it
    // weighted: a bone count, then bone, x, y and weight for each. [1,0,0,0,1] is vertex 0 on bone
    // 0, [1,1,5,0,1] is vertex 1 on bone 1 and [1,0,0,5,1] is vertex 2 on bone 0. One x,y pair per
    // weight gives six deform values, so offset 1 with two values fits, while offset 5 would need
    // seven.
    std::string json = R"({"skeleton":{"spine":"3.8.99"},
 "bones":[{"name":"root"},{"name":"child","parent":"root","x":1}],
 "slots":[{"name":"s","bone":"child","attachment":"m"},{"name":"t","bone":"root"}],
 "ik":[{"name":"ik","bones":["child"],"target":"root"}],
 "skins":[{"name":"default","attachments":{"s":{
   "m":{"type":"mesh","uvs":[0,0,1,0,0,1],"triangles":[0,1,2],"hull":3,"vertices":[1,0,0,0,1,1,1,5,0,1,1,0,0,5,1]},
   "l":{"type":"linkedmesh","parent":"m"},
   "b":{"type":"boundingbox","vertexCount":2,"vertices":[0,0,1,1]}}}}],
 "events":{"e":{"int":1}},
 "animations":{"a":{"bones":{"child":{"rotate":[{"angle":10,"curve":"stepped"},{"time":1}]}},
   "slots":{"s":{"attachment":[{"name":"m"}]}},
   "deform":{"default":{"s":{"m":[{"offset":1,"vertices":[1,2]}]}}},
   "drawOrder":[{"offsets":[{"slot":"t","offset":-1}]}],
   "events":[{"time":0.5,"name":"e"}]}}})";
    // Finds the first occurrence only, so `from` must be long enough to single out the intended
    // piece: "bone":"root"} with its closing brace picks slot t. An empty `from` matches at 0 and,
    // with an empty `to`, leaves the text as it was.
    size_t at = json.find(from);
    // A fatal ASSERT cannot be used in a function that returns a value, so the check records the
    // failure and carries on.
    EXPECT_NE(at, std::string::npos) << "fixture has no " << from;
    // Calling replace with npos would throw, which would hide the message above.
    if (at != std::string::npos) json.replace(at, from.size(), to);
    return json;
}

// The control for the cases below: the unchanged text must read, otherwise a case could be
// rejected for something other than the piece it replaced.
TEST_F(RejectionTest, TheBaseJsonReads) {
    spinetest::PlainLoader loader;
    std::string error;
    std::unique_ptr<SkeletonData> data(spinetest::readJson(jsonWith("", ""), loader, 1, &error));
    EXPECT_NE(data, nullptr) << error;
}

// Each case is either a small document of its own or the base text with one piece replaced. The
// whole table is built before the loop starts, so a `from` that the base text lacks is reported
// without a case name; the message quotes the text it looked for instead.
TEST_F(RejectionTest, MalformedJson) {
    struct Case {
        const char* what;
        std::string json;
        // A fragment of the expected error, specific enough to tell this rejection from the others
        // the same input might run into.
        const char* reason;
    } cases[] = {
        {"not JSON", "{\"bones\":[", "Invalid skeleton JSON"},
        {"trailing text", "{} x", "Invalid skeleton JSON"},
        {"root not an object", "[1]", "not an object"},
        {"deep nesting", std::string(200000, '['), "Invalid skeleton JSON"},
        {"3.7 skins object", R"({"skins":{"default":{}}})", "3.7"},
        {"curve as an array", jsonWith(R"("curve":"stepped")", R"("curve":[0.25,0,0.75,1])"), "another version"},
        {"unknown curve", jsonWith(R"("curve":"stepped")", R"("curve":"smooth")"), "Unknown curve"},
        {"unknown parent", jsonWith(R"("parent":"root")", R"("parent":"nobody")"), "Parent bone not found"},
        {"parent after its child", R"({"bones":[{"name":"a","parent":"b"},{"name":"b"}]})", "Parent bone not found"},
        {"bone without name", R"({"bones":[{"x":1}]})", "Missing \"name\""},
        {"wrong value type", jsonWith(R"("x":1})", R"("x":"1"})"), "expecting a number"},
        {"bones not an array", R"({"bones":{}})", "expecting an array"},
        {"number past float", jsonWith(R"("x":1})", R"("x":1e39})"), "out of range"},
        {"unknown transform mode", jsonWith(R"("x":1})", R"("x":1,"transform":"sideways"})"), "transform mode"},
        {"slot bone unknown", jsonWith(R"("bone":"child")", R"("bone":"nobody")"), "Slot bone not found"},
        {"unknown blend", jsonWith(R"("bone":"root"})", R"("bone":"root","blend":"darken"})"), "blend mode"},
        {"bad colour", jsonWith(R"("bone":"root"})", R"("bone":"root","color":"12345"})"), "Colour"},
        {"ik bone unknown", jsonWith(R"("bones":["child"])", R"("bones":["nobody"])"), "Constraint bone not found"},
        {"ik three bones", jsonWith(R"("bones":["child"])", R"("bones":["root","child","child"])"), "one or two"},
        {"ik target unknown", jsonWith(R"("target":"root")", R"("target":"nobody")"), "IK target bone not found"},
        {"negative order", jsonWith(R"("target":"root")", R"("target":"root","order":-1)"), "order"},
        {"skin slot unknown", jsonWith(R"("attachments":{"s":)", R"("attachments":{"nobody":)"), "Skin slot not found"},
        {"skin constraint unknown", jsonWith(R"("name":"default",)", R"("name":"default","ik":["nobody"],)"),
         "Skin constraint not found"},
        {"unknown attachment type", jsonWith(R"("type":"boundingbox")", R"("type":"sprite")"), "attachment type"},
        {"weighted bone past the bones", jsonWith("[1,0,0,0,1,1,1,5,0,1,1,0,0,5,1]", "[1,0,0,0,1,1,9,5,0,1,1,0,0,5,1]"),
         "bone index past"},
        {"weighted count past the vertices",
         jsonWith("[1,0,0,0,1,1,1,5,0,1,1,0,0,5,1]", "[1,0,0,0,1,1,1,5,0,1,7,0,0,5,1]"), "past the vertices"},
        {"weighted values left over", jsonWith("[1,0,0,0,1,1,1,5,0,1,1,0,0,5,1]", "[1,0,0,0,1,1,1,5,0,1,1,0,0,5,1,9]"),
         "do not match"},
        {"triangle index past the vertices", jsonWith(R"("triangles":[0,1,2])", R"("triangles":[0,1,3])"),
         "Triangle index"},
        {"triangles not triples", jsonWith(R"("triangles":[0,1,2])", R"("triangles":[0,1])"), "triples"},
        {"odd uvs", jsonWith(R"("uvs":[0,0,1,0,0,1])", R"("uvs":[0,0,1,0,0,1,1])"), "pairs"},
        {"hull past the vertices", jsonWith(R"("hull":3)", R"("hull":4)"), "hull"},
        {"too many vertices",
         jsonWith(R"("vertexCount":2,"vertices":[0,0,1,1])", R"("vertexCount":70000,"vertices":[])"), "Vertex count"},
        {"linked mesh parent missing", jsonWith(R"("parent":"m")", R"("parent":"x")"), "Parent mesh not found"},
        {"linked mesh skin missing", jsonWith(R"("parent":"m")", R"("parent":"m","skin":"x")"), "Skin not found"},
        {"linked mesh cycle",
         jsonWith(R"("l":{"type":"linkedmesh","parent":"m"})",
                  R"("l":{"type":"linkedmesh","parent":"k"},"k":{"type":"linkedmesh","parent":"l"})"),
         "cycle"},
        {"animation bone unknown", jsonWith(R"("bones":{"child":)", R"("bones":{"nobody":)"),
         "Animation bone not found"},
        {"unknown bone timeline", jsonWith(R"({"rotate":[)", R"({"spin":[)"), "Unknown bone timeline"},
        {"animation slot unknown", jsonWith(R"("slots":{"s":)", R"("slots":{"nobody":)"), "Animation slot not found"},
        {"deform skin unknown", jsonWith(R"("deform":{"default")", R"("deform":{"nobody")"), "Deform skin not found"},
        {"deform attachment unknown", jsonWith(R"({"s":{"m":[{"offset")", R"({"s":{"x":[{"offset")"),
         "Deform attachment not found"},
        {"deform past the vertices", jsonWith(R"("offset":1,"vertices":[1,2])", R"("offset":5,"vertices":[1,2])"),
         "past the vertices"},
        {"draw order slot unknown", jsonWith(R"("slot":"t")", R"("slot":"x")"), "Draw order slot not found"},
        {"draw order past the slots", jsonWith(R"("offset":-1)", R"("offset":-2)"), "permutation"},
        {"draw order slot twice",
         jsonWith(R"([{"slot":"t","offset":-1}])", R"([{"slot":"t","offset":-1},{"slot":"t","offset":0}])"),
         "permutation"},
        {"event unknown", jsonWith(R"("name":"e"})", R"("name":"x"})"), "Event not found"},
        {"event time NaN-like", jsonWith(R"("time":0.5,"name":"e")", R"("time":"soon","name":"e")"),
         "expecting a number"},
        {"ik timeline unknown", jsonWith(R"("animations":{"a":{)", R"("animations":{"a":{"ik":{"x":[{}]},)"),
         "IK constraint not found"},
        {"path target unknown", jsonWith(R"("ik":[)", R"("path":[{"name":"p","bones":["child"],"target":"x"}],"ik":[)"),
         "target slot not found"},
    };
    for (const Case& c : cases) {
        // Adds the case's label to failures raised inside expectRejected, whose own line numbers
        // are the same for all cases.
        SCOPED_TRACE(c.what);
        expectRejected(c.json, false, c.reason);
    }
}

// Writes the binary layout by hand for targeted faults.
class Bin {
public:
    // Keeps one byte of `v`; callers pass values from 0 to 255. Like the other writers it returns
    // the object itself, so that a layout can be written as one chain in file order.
    Bin& byte(int v) {
        bytes.push_back(static_cast<char>(v));
        return *this;
    }
    // Writes seven bits at a time, lowest group first, with the high bit set on each byte that has
    // another after it. 300 becomes ac 02, and 0 is a single zero byte. The largest value,
    // 0xffffffff, takes five bytes, four ff and then 0f, which is what the negative bone count
    // case writes by hand.
    Bin& varint(unsigned v) {
        while (v >= 0x80) {
            byte(static_cast<int>((v & 0x7f) | 0x80));
            v >>= 7;
        }
        return byte(static_cast<int>(v));
    }
    // Most significant byte first, whatever the byte order of the machine running the test.
    Bin& i32(unsigned v) { return byte(v >> 24).byte((v >> 16) & 0xff).byte((v >> 8) & 0xff).byte(v & 0xff); }
    // Copies the bit pattern instead of converting the number, so NaN and infinity reach the file
    // unchanged for the range cases. 1.0f is written as 3f 80 00 00.
    Bin& f32(float f) {
        unsigned v;
        std::memcpy(&v, &f, 4);
        return i32(v);
    }
    // The stored length is one more than the number of characters, and no terminator follows: "h"
    // becomes 02 68. An empty string would be written as 1, so this method does not produce a
    // length of 0.
    Bin& str(const char* s) {
        varint(static_cast<unsigned>(std::strlen(s)) + 1);
        bytes += s;
        return *this;
    }
    // Appends by the string's own length, so runs of zero bytes such as std::string(10, '\0') go
    // in whole. A plain literal converted to std::string would stop at its first zero byte.
    Bin& raw(const std::string& s) {
        bytes += s;
        return *this;
    }
    // Public because cases take the finished bytes out, join them to others or patch one of them
    // in place.
    std::string bytes;
};

Bin header(const char* hash = "h") {
    Bin b;
    // The closing zero is the nonessential flag. With it off, the bones carry no colour and the
    // mesh no edges or size, and the builders below write none.
    b.str(hash).str("3.8.99").f32(0).f32(0).f32(0).f32(0).byte(0);
    return b;
}

// Writes one bone record without the count before it; the caller writes that. A negative `parent`
// is for the first bone, which has no parent field in the file at all.
Bin bone(const char* name, int parent, float rotation = 0) {
    Bin b;
    b.str(name);
    // Writing an index for the root would shift every later field. For the other bones the index
    // must be lower than the bone's own, so bone 1 may name only 0; the parent case gives it 1.
    if (parent >= 0) b.varint(static_cast<unsigned>(parent));
    b.f32(rotation);
    // The seven floats are x, y, scale x, scale y, shear x, shear y and length. Positions 2 and 3
    // are the scales, hence 1 instead of 0.
    for (int i = 0; i < 7; ++i) b.f32(i == 2 || i == 3 ? 1.0f : 0.0f);
    // The transform mode and the skin-required flag, one byte each. The transform mode case relies
    // on the mode being the second byte from the end.
    return b.varint(0).byte(0);
}

// Header, the string table {"m"}, two bones, one slot on bone 1, no
// constraints, then `skin` (default skin), then `rest`.
std::string binaryWith(const std::string& skin, const std::string& rest, const std::string& bones = "") {
    // The order of the pieces is the order in which the reader consumes them. Since there are no
    // section markers, one field too many or too few would make everything after it be read as
    // something else.
    Bin b = header();
    b.varint(1).str("m");
    if (bones.empty()) {
        b.varint(2).raw(bone("root", -1).bytes).raw(bone("child", 0).bytes);
    } else {
        // A replacement has to bring its own bone count, because the count is written only in the
        // other branch.
        b.raw(bones);
    }
    // One slot named "s" on bone 1, with a white colour, a dark colour whose four ff bytes mean
    // none, no setup attachment and blend mode 0. The index 1 is fixed, so a `bones` with a single
    // bone leaves it pointing past the bones.
    b.varint(1).str("s").varint(1).i32(0xffffffff).i32(0xffffffff).varint(0).varint(0);
    // Zero IK, transform and path constraints, one count for each.
    b.varint(0).varint(0).varint(0);
    return b.bytes + skin + rest;
}

std::string emptyRest() { return Bin().varint(0).varint(0).varint(0).bytes; } // skins, events, animations

// Builds a default skin with one unweighted mesh. `triangleIndex` is the last corner of its only
// triangle: with three vertices 2 is the highest valid index and 3 the first one past them.
std::string meshSkin(int triangleIndex, unsigned vertexCount = 3) {
    Bin b;
    b.varint(1).varint(0).varint(1).varint(1); // one slot, slot 0, one attachment "m"
    // The name is string reference 1, the first entry "m" of the table, as references count from 1
    // and 0 means none. Then come type 2 for a mesh, no path, a white colour and the vertex count.
    b.varint(1).byte(2).varint(0).i32(0xffffffff).varint(vertexCount);
    // Two uv floats for each vertex. They are written in full even for 70000 vertices, so that the
    // count itself is what gets rejected and not a file that ends early.
    for (unsigned i = 0; i < vertexCount * 2; ++i) b.f32(0);
    // Three indices of two bytes each, high byte first: 0, 1 and `triangleIndex`.
    b.varint(3).byte(0).byte(0).byte(0).byte(1).byte(triangleIndex >> 8).byte(triangleIndex & 0xff);
    // The zero says the vertices are unweighted, so plain x,y pairs follow. Three vertices make
    // six deform values, and the deform case, which writes two starting at 5, goes one past them.
    b.byte(0);
    for (unsigned i = 0; i < vertexCount * 2; ++i) b.f32(1);
    b.varint(0);
    return b.bytes;
}

// The control for the binary cases: the layout that the helpers write must read as it stands
// before a rejection of a changed one means anything.
TEST_F(RejectionTest, TheBaseBinaryReads) {
    spinetest::PlainLoader loader;
    std::string error;
    std::unique_ptr<SkeletonData> data(spinetest::readBinary(binaryWith(meshSkin(2), emptyRest()), loader, 1, &error));
    // Fatal, since the next line uses the pointer.
    ASSERT_NE(data, nullptr) << error;
    EXPECT_EQ(data->getBones().size(), 2u);
}

// In the animation cases a run of zero bytes skips empty sections, one count each, in the order
// slots, bones, IK, transform, path, deform, draw order, events. Five zeros after the name "a"
// lead to the deform section, six to the draw order and seven to the events.
TEST_F(RejectionTest, MalformedBinary) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* what;
        std::string bytes;
        const char* reason;
    } cases[] = {
        {"empty", "", "ends early"},
        {"string past the end", Bin().varint(1000).raw("abc").bytes, "String past the end"},
        {"varint over five bytes", header().raw("\xff\xff\xff\xff\xff\x01").bytes, "five bytes"},
        {"bone count past the file", header().varint(0).varint(0x7fffffff).bytes, "Count past the end"},
        {"negative bone count", header().varint(0).i32(0xffffffff).byte(0x0f).bytes, "Count past the end"},
        {"NaN in the header", Bin().str("h").str("v").f32(nan).bytes, "out of range"},
        {"infinite rotation",
         binaryWith(meshSkin(2), emptyRest(),
                    Bin().varint(1).raw(bone("root", -1, std::numeric_limits<float>::infinity()).bytes).bytes),
         "out of range"},
        {"parent after its child",
         binaryWith(meshSkin(2), emptyRest(),
                    Bin().varint(2).raw(bone("root", -1).bytes).raw(bone("child", 1).bytes).bytes),
         "parent"},
        {"unknown transform mode",
         binaryWith(meshSkin(2), emptyRest(),
                    [] {
                        Bin b = bone("root", -1);
                        // The record ends with the mode and the skin-required flag, so size - 2 is
                        // the mode. It is a one-byte varint, which lets 9 replace it without
                        // moving anything.
                        b.bytes[b.bytes.size() - 2] = 9;
                        return Bin().varint(1).raw(b.bytes).bytes;
                    }()),
         "transform mode"},
        {"triangle index past the vertices", binaryWith(meshSkin(3), emptyRest()), "Triangle index"},
        {"too many vertices", binaryWith(meshSkin(2, 70000), emptyRest()), "Vertex count"},
        {"attachment name past the strings",
         binaryWith(Bin().varint(1).varint(0).varint(1).varint(5).raw(std::string(10, '\0')).bytes, ""),
         "String reference"},
        {"skin slot past the slots", binaryWith(Bin().varint(1).varint(4).raw(std::string(10, '\0')).bytes, ""),
         "Index out of range"},
        {"unknown attachment type",
         binaryWith(Bin().varint(1).varint(0).varint(1).varint(1).varint(1).byte(9).bytes, ""), "attachment type"},
        {"event index past the events",
         binaryWith(meshSkin(2), Bin()
                                     .varint(0)
                                     .varint(0)
                                     .varint(1)
                                     .str("a")
                                     .raw(std::string(7, '\0'))
                                     .varint(1)
                                     .f32(0)
                                     .varint(3)
                                     .varint(0)
                                     .f32(0)
                                     .byte(0)
                                     .bytes),
         "Index out of range"},
        {"bone timeline past the bones",
         binaryWith(meshSkin(2), Bin()
                                     .varint(0)
                                     .varint(0)
                                     .varint(1)
                                     .str("a")
                                     .varint(0)
                                     .varint(1)
                                     .varint(7)
                                     .raw(std::string(10, '\0'))
                                     .bytes),
         "Index out of range"},
        {"unknown curve type",
         binaryWith(meshSkin(2), Bin()
                                     .varint(0)
                                     .varint(0)
                                     .varint(1)
                                     .str("a")
                                     .varint(0)
                                     .varint(1)
                                     .varint(1)
                                     .varint(1)
                                     .byte(0)
                                     .varint(2)
                                     .f32(0)
                                     .f32(0)
                                     .byte(7)
                                     .f32(0)
                                     .f32(0)
                                     .bytes),
         "curve type"},
        {"deform past the vertices",
         binaryWith(meshSkin(2), Bin()
                                     .varint(0)
                                     .varint(0)
                                     .varint(1)
                                     .str("a")
                                     .raw(std::string(5, '\0'))
                                     .varint(1)
                                     .varint(0)
                                     .varint(1)
                                     .varint(0)
                                     .varint(1)
                                     .varint(1)
                                     .varint(1)
                                     .f32(0)
                                     .varint(2)
                                     .varint(5)
                                     .f32(1)
                                     .f32(1)
                                     .bytes),
         "past the vertices"},
        {"draw order offsets past the slots",
         binaryWith(meshSkin(2), Bin()
                                     .varint(0)
                                     .varint(0)
                                     .varint(1)
                                     .str("a")
                                     .raw(std::string(6, '\0'))
                                     .varint(1)
                                     .f32(0)
                                     .varint(2)
                                     .varint(0)
                                     .varint(0)
                                     .varint(0)
                                     .varint(0)
                                     .bytes),
         "past the slots"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        expectRejected(c.bytes, true, c.reason);
    }
}

// Every truncation of a complete file fails cleanly.
TEST_F(RejectionTest, EveryTruncatedBinaryFails) {
    // Both files are read with the regions of full.atlas. The second gives the cuts a different
    // layout to fall in.
    for (const char* name : {"full.skel", "chain.skel"}) {
        std::string bytes = spinetest::readFixture(name);
        spinetest::PlainLoader loader;
        std::string atlasText = spinetest::readFixture("full.atlas");
        // With no texture loader the atlas only supplies region data. It must outlive the
        // attachment loader, which keeps a pointer to it.
        Atlas atlas(atlasText.data(), static_cast<int>(atlasText.size()), "", nullptr, false);
        AtlasAttachmentLoader atlasLoader(&atlas);
        // Starts with an empty input and stops one byte short of the full file, so that cuts fall
        // inside strings, varints and floats as well as between them.
        for (size_t n = 0; n < bytes.size(); ++n) {
            std::string error;
            SkeletonData* data = spinetest::readBinary(bytes.substr(0, n), atlasLoader, 1, &error);
            // Stops at the first cut that reads, and the message gives the file and the length.
            ASSERT_EQ(data, nullptr) << name << " cut at " << n;
            // Only some reason is required, because its wording depends on where the cut falls.
            ASSERT_FALSE(error.empty());
        }
        // The uncut file must read with the same loader, or the loop above would also pass for a
        // fixture that can never be read.
        std::unique_ptr<SkeletonData> whole(spinetest::readBinary(bytes, atlasLoader));
        EXPECT_NE(whole, nullptr);
    }
}

// A region the atlas lacks fails the read with the loader's reason.
TEST_F(RejectionTest, MissingAtlasRegion) {
    // One page with its settings and no regions under it, so a lookup of any region name fails.
    std::string atlasText = "\np.png\nsize: 4,4\nformat: RGBA8888\nfilter: Linear,Linear\nrepeat: none\n";
    Atlas atlas(atlasText.data(), static_cast<int>(atlasText.size()), "", nullptr, false);
    // Looks attachments up in the atlas, so the failure starts in the loader and has to travel
    // through the reader into `error`.
    AtlasAttachmentLoader loader(&atlas);
    std::string error;
    EXPECT_EQ(spinetest::readJson(spinetest::readFixture("full.json"), loader, 1, &error), nullptr);
    EXPECT_NE(error.find("Region not found in atlas: head"), std::string::npos) << error;
}

} // namespace
