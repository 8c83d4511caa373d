// Typed uniform values: forms, copies, typed arrays shared with scripts,
// textures, and the messages of unsupported forms.
#include "CoreTestSupport.h"

#include "engine/bindings/jswrapper/SeApi.h"
#include "engine/renderer/core/Technique.h"
#include "engine/renderer/gfx/NameHash.h"

#include <cstring>
#include <vector>

using namespace engine;
using namespace engine::renderer;
using coretest::Capture;
using coretest::CoreTest;
using Parameter = Technique::Parameter;
using Type = Parameter::Type;

namespace {

// The helpers copy a parameter's raw bytes into vectors, four bytes per item, so whole values can
// be compared.
class ParameterTest : public CoreTest {
protected:
    static std::vector<float> floats(const Parameter& p) {
        std::vector<float> out(p.getBytes() / 4);
        // A parameter without bytes may hold a null pointer, which must not be passed to memcpy.
        if (!out.empty()) std::memcpy(out.data(), p.getData(), p.getBytes());
        return out;
    }
    static std::vector<int32_t> ints(const Parameter& p) {
        std::vector<int32_t> out(p.getBytes() / 4);
        if (!out.empty()) std::memcpy(out.data(), p.getData(), p.getBytes());
        return out;
    }
};

// Codes without numeric elements, such as the textures 29 and 31 or the unlisted 200, must give 0,
// since byte sizes are derived from this count.
TEST_F(ParameterTest, ElementCountsFollowTheTypeTable) {
    const struct {
        uint8_t code;
        uint8_t count;
    } cases[] = {{0, 0},  {5, 1},  {6, 2},   {7, 3},  {8, 4},  {13, 1}, {14, 2},  {15, 3}, {16, 4},
                 {18, 4}, {22, 9}, {26, 16}, {29, 0}, {31, 0}, {99, 3}, {100, 4}, {3, 0},  {200, 0}};
    // The plus turns the uint8_t into an int, so a failure prints the code as a number and not as
    // a character.
    for (const auto& c : cases) EXPECT_EQ(Parameter::elementCountOf(static_cast<Type>(c.code)), c.count) << +c.code;
}

TEST_F(ParameterTest, NameAndTypeFormHoldsOneZeroedElement) {
    const struct {
        Type type;
        uint32_t bytes;
    } cases[] = {{Type::INT, 4},        {Type::INT3, 12},       {Type::FLOAT4, 16}, {Type::MAT3, 36},
                 {Type::MAT4, 64},      {Type::COLOR3, 12},     {Type::COLOR4, 16}, {Type::UNKNOWN, 0},
                 {Type::TEXTURE_2D, 0}, {Type::TEXTURE_CUBE, 0}};
    for (const auto& c : cases) {
        Parameter p("u", c.type);
        // The count is 1 even for types that hold no bytes; for those the value is null.
        EXPECT_EQ(p.getCount(), 1u);
        EXPECT_EQ(p.getBytes(), c.bytes) << static_cast<int>(c.type);
        EXPECT_EQ(p.getNameHash(), hashName("u"));
        EXPECT_EQ(p.getValue() == nullptr, c.bytes == 0);
    }
    // COLOR4 is the exception to zeroing: its fourth component starts at 1.
    EXPECT_EQ(floats(Parameter("c", Type::COLOR4)), (std::vector<float>{0, 0, 0, 1}));
    EXPECT_EQ(floats(Parameter("m", Type::MAT3)), std::vector<float>(9, 0.0f));
}

TEST_F(ParameterTest, NumberFormsCopyTheirItemsAndReportWrongTypes) {
    const int32_t six[] = {1, 2, 3, 4, 5, 6};
    // The count is in elements, not numbers: 3 INT2 take 3 * 2 * 4 = 24 bytes and read all six
    // ints.
    Parameter ints2("i", Type::INT2, six, 3);
    EXPECT_EQ(ints2.getCount(), 3u);
    EXPECT_EQ(ints2.getBytes(), 24u);
    EXPECT_EQ(ints(ints2), std::vector<int32_t>(six, six + 6));

    Parameter copied(ints2);
    Parameter assigned;
    assigned = ints2;
    for (const Parameter* p : {&copied, &assigned}) {
        // Copy and assignment each own a separate buffer, so either side can be destroyed first.
        EXPECT_NE(p->getValue(), ints2.getValue());
        EXPECT_EQ(p->getBytes(), 24u);
        EXPECT_EQ(ints(*p), std::vector<int32_t>(six, six + 6));
    }
    // Assigning a parameter to itself must not free the buffer before copying from it.
    const Parameter& alias = assigned;
    assigned = alias;
    EXPECT_EQ(ints(assigned), std::vector<int32_t>(six, six + 6));

    // The cast picks the float overload. A null source leaves no value and 0 bytes, although
    // FLOAT4 would otherwise take 16.
    Parameter none("f", Type::FLOAT4, static_cast<const float*>(nullptr), 1);
    EXPECT_EQ(none.getValue(), nullptr);
    EXPECT_EQ(none.getBytes(), 0u);

    const float f = 1.0f;
    const struct {
        const char* expected;
        bool intForm;
        Type type;
    } wrong[] = {
        {"W/renderer (139): This constructor only supports INT/INT2/INT3/INT4.\n", true, Type::FLOAT},
        {"W/renderer (191): This constructor only supports FLAOT/FLOAT2/FLOAT3/FLOAT4/MAT2/MAT3/MAT4/COLOR3/COLOR4.\n",
         false, Type::INT},
        {"W/renderer (191): This constructor only supports FLAOT/FLOAT2/FLOAT3/FLOAT4/MAT2/MAT3/MAT4/COLOR3/COLOR4.\n",
         false, Type::TEXTURE_2D},
    };
    // A type that does not fit the constructor drops the data but keeps name, type and count.
    for (const auto& c : wrong) {
        Capture cap;
        Parameter p = c.intForm ? Parameter("x", c.type, six, 1) : Parameter("x", c.type, &f, 1);
        EXPECT_EQ(cap.out(), c.expected);
        EXPECT_EQ(p.getValue(), nullptr);
        EXPECT_EQ(p.getType(), c.type);
        EXPECT_EQ(p.getCount(), 1u);
        EXPECT_EQ(p.getName(), "x");
    }
}

// Each parameter holding the array roots it once; the script's memory is shared and never copied.
TEST_F(ParameterTest, SharedTypedArrayStaysRootedUntilTheLastCopyDies) {
    se::AutoHandleScope scope;
    const float data[4] = {1, 2, 3, 4};
    se::Object* array = se::Object::createTypedArray(se::Object::TypedArrayType::FLOAT32, data, sizeof(data));
    auto* first = new Parameter("v", Type::FLOAT4, array, 1);
    array->decRef(); // the parameter's reference is the one left
    EXPECT_EQ(first->getBytes(), 16u);
    EXPECT_EQ(floats(*first), (std::vector<float>{1, 2, 3, 4}));
    EXPECT_TRUE(array->isRooted());

    auto* second = new Parameter(*first);
    EXPECT_EQ(second->getTypedArray(), array);
    EXPECT_EQ(array->getRootCount(), 2u);
    // Both read the script's memory.
    uint8_t* bytes = nullptr;
    size_t length = 0;
    array->getTypedArrayData(&bytes, &length);
    // Writes through the array itself; the parameter must see the 9, which a private copy would
    // not show.
    reinterpret_cast<float*>(bytes)[0] = 9;
    EXPECT_EQ(floats(*second)[0], 9.0f);

    delete first;
    EXPECT_EQ(array->getRootCount(), 1u);
    EXPECT_EQ(floats(*second)[0], 9.0f);
    // A texture assigned over it lets the array go.
    Texture2D* tex = texture();
    const unsigned before = tex->getReferenceCount();
    *second = Parameter("t", Type::TEXTURE_2D, tex);
    EXPECT_EQ(second->getTypedArray(), nullptr);
    // The temporary on the right gives back its reference at the end of the statement, so the net
    // change is the one held by second.
    EXPECT_EQ(tex->getReferenceCount(), before + 1);
    delete second;
    EXPECT_EQ(tex->getReferenceCount(), before);
}

TEST_F(ParameterTest, TexturesAreRetainedPerHolder) {
    Texture2D* a = texture();
    Texture2D* b = texture();
    // Counts are compared with this starting value, so the test does not depend on who else holds
    // the texture.
    const unsigned base = a->getReferenceCount();
    {
        Parameter p("t", Type::TEXTURE_2D, a);
        EXPECT_EQ(a->getReferenceCount(), base + 1);
        p.setTexture(a);
        // Setting the texture already held must come out even, without a leaked or a lost
        // reference.
        EXPECT_EQ(a->getReferenceCount(), base + 1);
        p.setValue(b);
        EXPECT_EQ(a->getReferenceCount(), base);
        EXPECT_EQ(p.getTextureArray(), (std::vector<Texture*>{b}));
        Parameter copy(p);
        // One reference for p and one for its copy; both are returned when the block ends.
        EXPECT_EQ(b->getReferenceCount(), base + 2);
    }
    EXPECT_EQ(b->getReferenceCount(), base);

    Capture cap;
    Parameter cube("c", Type::TEXTURE_CUBE, a);
    // setValue refuses a cube parameter: it logs the type code and keeps the old texture.
    cube.setValue(b);
    EXPECT_EQ(cap.out(), "D/renderer (413): Not support Parameter::setValue with type : 31\n");
    EXPECT_EQ(cube.getValue(), a);
    // setTexture turns anything into one 2D texture.
    Parameter number("n", Type::FLOAT);
    number.setTexture(b);
    EXPECT_EQ(number.getType(), Type::TEXTURE_2D);
    EXPECT_EQ(number.getCount(), 1u);
    EXPECT_EQ(number.getValue(), b);
}

TEST_F(ParameterTest, LongTextureListsKeepTheirCount) {
    Texture2D* t = texture();
    const unsigned base = t->getReferenceCount();
    {
        // 257 entries would wrap to 1 in an 8-bit count and be freed as one texture.
        std::vector<Texture*> list(257, t);
        // A null entry counts towards the length but retains nothing, so 257 entries add 256
        // references, and the copy another 256.
        list[5] = nullptr;
        Parameter p("list", Type::TEXTURE_2D, list);
        EXPECT_EQ(p.getCount(), 257u);
        EXPECT_EQ(t->getReferenceCount(), base + 256);
        EXPECT_EQ(p.getTextureArray().size(), 257u);
        Parameter copy = p;
        EXPECT_EQ(t->getReferenceCount(), base + 512);
    }
    // Back at the start only if the destructors walk the full lists.
    EXPECT_EQ(t->getReferenceCount(), base);

    // A list of one is held as that texture.
    Parameter one("one", Type::TEXTURE_2D, std::vector<Texture*>{t});
    // getValue gives the texture itself here, not a pointer to a list, while getTextureArray still
    // wraps it in a vector.
    EXPECT_EQ(one.getValue(), t);
    EXPECT_EQ(one.getTextureArray(), (std::vector<Texture*>{t}));
}

TEST_F(ParameterTest, LargeNumberArraysKeepTheirSize) {
    // 5000 floats (20000 bytes) fit; 20000 MAT4s (1.28 MB) would wrap a 16-bit size.
    std::vector<float> values(20000 * 16, 0.5f);
    Parameter p("big", Type::MAT4, values.data(), 20000);
    EXPECT_EQ(p.getCount(), 20000u);
    EXPECT_EQ(p.getBytes(), 20000u * 64u);
    Parameter copy(p);
    EXPECT_EQ(copy.getBytes(), p.getBytes());
    // Index 319999 is the very last float, so a copy cut short would fail here.
    EXPECT_EQ(static_cast<const float*>(copy.getData())[20000 * 16 - 1], 0.5f);
}

TEST_F(ParameterTest, CopiedTechniqueOwnsNewPasses) {
    RefVector<Pass> passes;
    auto* p = new Pass("prog");
    passes.pushBack(p);
    p->release();
    auto* source = new Technique("t", passes);
    auto* copy = new Technique();
    copy->copy(*source);
    EXPECT_EQ(copy->getId(), source->getId());
    ASSERT_EQ(copy->getPasses().size(), 1u);
    // New pass objects: the cull mode set on the copy must leave the source's pass at its default
    // 1029.
    EXPECT_NE(copy->getPasses()[0], p);
    copy->getPasses()[0]->setCullMode(1028);
    EXPECT_EQ(p->getState(Pass::CULL_MODE), 1029);

    // Copying itself duplicates its passes once, reading none it released.
    copy->copy(*copy);
    // Unlike Effect::copy, which appends, this replaces the passes, so one stays one and its cull
    // mode carries over.
    ASSERT_EQ(copy->getPasses().size(), 1u);
    EXPECT_EQ(copy->getPasses()[0]->getState(Pass::CULL_MODE), 1028);

    auto* next = new Technique("u", passes);
    // Ids go up by one per technique built from a name and passes; the default constructed copy in
    // between used none up and took its source's id.
    EXPECT_EQ(next->getId(), source->getId() + 1);
    next->release();
    copy->release();
    source->release();
}

} // namespace
