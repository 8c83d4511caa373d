// The loading hooks: page textures and their GL parameters from the provider,
// vertex templates of region and mesh attachments, and the extension's file
// reads and dispose callback.
#include "engine/spine/AttachmentVertices.h"
#include "engine/spine/EngineLoaders.h"
#include "engine/spine/runtime/tests/support/SpineTestSupport.h"
#include "engine/spine/tests/SpineFixtures.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <memory>

using namespace spine;
using spinetest::SpineTest;
using spinetest::TestTexture;

namespace {

// Loads a tiny atlas and skeleton through the engine's loaders and checks what they attach to the
// runtime's objects. The texture provider is asked by page name while the atlas is built; the page
// then holds the texture, and each region or mesh attachment gets a vertex template that refers to
// the same texture. Reference counts on a test texture show who holds it at each point. The
// provider, the dispose callback and the runtime's extension are global, so the fixtures put them
// back after each test.
class LoadingTest : public SpineTest {
protected:
    void TearDown() override {
        // The provider refers to a texture local to the test, so it must not stay set for the next
        // one.
        setTextureProvider(nullptr);
        SpineTest::TearDown();
    }
    // The provider knows one texture, under the atlas page's name.
    void provide(TestTexture& texture) {
        setTextureProvider(
            [&texture](const char* name) { return std::string(name) == "tiny.png" ? texture.texture : nullptr; });
    }
    // The tiny skeleton read through the engine's loaders, its page over a
    // texture that outlives it.
    struct Loaded {
        // Members are destroyed in reverse order: the data first, then the loader that reads from
        // the atlas, then the atlas, and last the texture loader its pages were loaded with.
        EngineTextureLoader textures;
        std::unique_ptr<Atlas> atlas;
        std::unique_ptr<EngineAtlasAttachmentLoader> loader;
        std::unique_ptr<SkeletonData> data;
    };
    // Returns nothing and fills an out parameter because ASSERT_NE needs a void function. A
    // failure ends only this function, so callers wrap the call in ASSERT_NO_FATAL_FAILURE.
    void loadTiny(TestTexture& texture, Loaded* loaded) {
        provide(texture);
        loaded->atlas.reset(spinetest::makeAtlas(spinetest::kTinyAtlas, &loaded->textures));
        // Pages get their textures while the atlas is built, and attachments take theirs from the
        // page, so the provider is not needed any longer.
        setTextureProvider(nullptr);
        loaded->loader = std::make_unique<EngineAtlasAttachmentLoader>(loaded->atlas.get());
        std::string error;
        loaded->data.reset(spinetest::readJson(spinetest::kTinySkeleton, *loaded->loader, 1, &error));
        ASSERT_NE(loaded->data, nullptr) << error;
    }
};

TEST(LoadingGLEnums, FiltersAndWrapsMapToTheirGLEnums) {
    // An unknown filter falls back to linear, and plain MipMap means the same as
    // MipMapLinearLinear.
    const std::pair<TextureFilter, unsigned> filters[] = {
        {TextureFilter_Unknown, 9729},
        {TextureFilter_Nearest, 9728},
        {TextureFilter_Linear, 9729},
        {TextureFilter_MipMap, 9987},
        {TextureFilter_MipMapNearestNearest, 9984},
        {TextureFilter_MipMapLinearNearest, 9985},
        {TextureFilter_MipMapNearestLinear, 9986},
        {TextureFilter_MipMapLinearLinear, 9987},
    };
    for (const auto& f : filters) EXPECT_EQ(glFilter(f.first), f.second) << f.first;
    EXPECT_EQ(glWrap(TextureWrap_ClampToEdge), 33071u);
    EXPECT_EQ(glWrap(TextureWrap_Repeat), 10497u);
    // A mirrored wrap gets the same enum as a plain repeat.
    EXPECT_EQ(glWrap(TextureWrap_MirroredRepeat), 10497u);
}

TEST_F(LoadingTest, APageTakesTheProvidedTextureItsSizeAndParameters) {
    TestTexture texture(24, 40, 9);
    provide(texture);
    EngineTextureLoader loader;
    std::unique_ptr<Atlas> atlas(spinetest::makeAtlas(spinetest::kTinyAtlas, &loader));
    AtlasPage* page = atlas->getPages()[0];
    EXPECT_EQ(page->getRendererObject(), texture.texture);
    // The texture's size replaces the 16 written in the atlas text.
    EXPECT_EQ(page->width, 24);
    EXPECT_EQ(page->height, 40);
    // One reference is the test's own and one the page's.
    EXPECT_EQ(texture.texture->getReferenceCount(), 2u);
    // "filter: MipMap,Nearest", "repeat: x": u repeats, v clamps.
    ASSERT_EQ(texture.params.size(), 1u);
    // The texture's id, then the filters for shrinking and enlarging, then the wraps for u and v.
    EXPECT_EQ(texture.params[0], (std::vector<uint32_t>{9, 9987, 9728, 10497, 33071}));
    atlas.reset();
    EXPECT_EQ(texture.texture->getReferenceCount(), 1u); // released exactly once
}

TEST_F(LoadingTest, WithoutAProvidedTextureThePageKeepsNoneAndItsTextSize) {
    TestTexture texture(24, 40, 9);
    // First no provider at all, then one that knows no texture. The order matters, as the provider
    // set in the second round stays until TearDown.
    for (bool withProvider : {false, true}) {
        SCOPED_TRACE(withProvider);
        if (withProvider) {
            setTextureProvider([](const char*) -> engine::middleware::Texture2D* { return nullptr; });
        }
        // Declared before the atlas so that it outlives it.
        EngineTextureLoader loader;
        std::unique_ptr<Atlas> atlas(spinetest::makeAtlas(spinetest::kTinyAtlas, &loader));
        AtlasPage* page = atlas->getPages()[0];
        EXPECT_EQ(page->getRendererObject(), nullptr);
        EXPECT_EQ(page->width, 16);
        // Attachments on such a page still get templates, without texture.
        EngineAtlasAttachmentLoader attachments(atlas.get());
        std::unique_ptr<SkeletonData> data(spinetest::readJson(spinetest::kTinySkeleton, attachments));
        ASSERT_NE(data, nullptr);
        auto* region = static_cast<RegionAttachment*>(data->getDefaultSkin()->getAttachment(0, "red"));
        auto* vertices = static_cast<AttachmentVertices*>(region->getRendererObject());
        ASSERT_NE(vertices, nullptr);
        // The template exists but has no texture, so whoever draws it must check for null.
        EXPECT_EQ(vertices->texture, nullptr);
    }
    EXPECT_TRUE(texture.params.empty());
}

TEST_F(LoadingTest, RegionAndMeshAttachmentsCarryVertexTemplates) {
    TestTexture texture(16, 16, 2);
    Loaded loaded;
    ASSERT_NO_FATAL_FAILURE(loadTiny(texture, &loaded));
    Skin* skin = loaded.data->getDefaultSkin();

    auto* region = static_cast<RegionAttachment*>(skin->getAttachment(0, "red"));
    auto* quad = static_cast<AttachmentVertices*>(region->getRendererObject());
    ASSERT_NE(quad, nullptr);
    EXPECT_EQ(quad->texture, texture.texture);
    ASSERT_EQ(quad->triangles->vertexCount, 4);
    // Quads share one static index array instead of each having a copy.
    EXPECT_EQ(quad->triangles->indices, quadTriangles);
    EXPECT_EQ(quad->triangles->indexCount, 6);
    // Two triangles that share the diagonal from corner 0 to corner 2.
    const uint16_t quadOrder[6] = {0, 1, 2, 2, 3, 0};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(quadTriangles[i], quadOrder[i]);

    auto* mesh = static_cast<MeshAttachment*>(skin->getAttachment(1, "blue"));
    auto* meshVertices = static_cast<AttachmentVertices*>(mesh->getRendererObject());
    ASSERT_NE(meshVertices, nullptr);
    EXPECT_EQ(meshVertices->texture, texture.texture);
    ASSERT_EQ(meshVertices->triangles->vertexCount, 6); // 12 world-vertex floats
    // The mesh's own triangles, not a copy: a change is seen by the renderer.
    EXPECT_EQ(meshVertices->triangles->indices, mesh->getTriangles().buffer());
    EXPECT_EQ(meshVertices->triangles->indexCount, 12);

    // UVs in the runtime's order; positions and colours wait for a renderer.
    const std::pair<AttachmentVertices*, Vector<float>*> templates[] = {{quad, &region->getUVs()},
                                                                        {meshVertices, &mesh->getUVs()}};
    for (const auto& pair : templates) {
        for (int i = 0; i < pair.first->triangles->vertexCount; ++i) {
            const V2F_T2F_C4B& v = pair.first->triangles->vertices[i];
            // The runtime keeps u and v in turn in one flat list, so vertex 2 reads entries 4 and
            // 5.
            EXPECT_EQ(v.u, (*pair.second)[2 * i]) << i;
            EXPECT_EQ(v.v, (*pair.second)[2 * i + 1]) << i;
            EXPECT_EQ(v.x, 0);
            EXPECT_EQ(v.y, 0);
            // The OR is zero only if all four bytes are.
            EXPECT_EQ(v.r | v.g | v.b | v.a, 0);
        }
    }
    // The page and both templates hold the texture until their owners go.
    EXPECT_EQ(texture.texture->getReferenceCount(), 4u);
    loaded.data.reset();
    // The four were the test, the page and two templates. Freeing the data takes both templates
    // with it; the page keeps its reference as long as the atlas lives.
    EXPECT_EQ(texture.texture->getReferenceCount(), 2u);
}

TEST_F(LoadingTest, CopiesTakeVertexTemplatesOfTheirOwnThatOutliveTheOriginals) {
    TestTexture texture(16, 16, 2);
    Loaded loaded;
    ASSERT_NO_FATAL_FAILURE(loadTiny(texture, &loaded));
    Skin* skin = loaded.data->getDefaultSkin();
    auto* region = static_cast<RegionAttachment*>(skin->getAttachment(0, "red"));
    auto* mesh = static_cast<MeshAttachment*>(skin->getAttachment(1, "blue"));
    // Kept only as addresses to compare with; they are not followed once the data is gone.
    const void* originals[] = {region->getRendererObject(), mesh->getRendererObject()};
    // Copied by value, because the region's template is freed with the data before the comparison.
    const std::vector<V2F_T2F_C4B> regionVertices(
        static_cast<AttachmentVertices*>(region->getRendererObject())->triangles->vertices,
        static_cast<AttachmentVertices*>(region->getRendererObject())->triangles->vertices + 4);

    // Every way the runtime copies, and a skin copied whole: each copy is
    // held past the data that made the originals.
    Skin copiedSkin("copied");
    copiedSkin.copySkin(skin);
    // The last two were made by copySkin and belong to copiedSkin; the others come straight from
    // the attachments.
    std::vector<Attachment*> copies = {region->copy(), mesh->copy(), mesh->newLinkedMesh(),
                                       copiedSkin.getAttachment(0, "red"), copiedSkin.getAttachment(1, "blue")};
    for (Attachment* copy : copies) {
        ASSERT_NE(copy, nullptr);
        // The test's own reference on each copy, given back at the end.
        copy->hold();
    }
    // From here a copy that still leaned on an original's template or triangles would be reading
    // freed memory.
    loaded.data.reset();

    for (size_t i = 0; i < copies.size(); ++i) {
        SCOPED_TRACE(i);
        // Attachment and HasRendererObject are separate bases, so only a dynamic cast can cross
        // from one to the other.
        auto* drawn = dynamic_cast<HasRendererObject*>(copies[i]);
        ASSERT_NE(drawn, nullptr);
        const auto* own = static_cast<AttachmentVertices*>(drawn->getRendererObject());
        ASSERT_NE(own, nullptr);
        // The copies were made while the originals lived, so an equal address could only mean a
        // shared template.
        EXPECT_NE(own, originals[0]);
        EXPECT_NE(own, originals[1]);
        EXPECT_EQ(own->texture, texture.texture);
        if (auto* meshCopy = dynamic_cast<MeshAttachment*>(copies[i])) {
            ASSERT_EQ(own->triangles->vertexCount, 6);
            // The indices must point into the copy's own triangle list, not into the one of the
            // mesh it came from.
            EXPECT_EQ(own->triangles->indices, meshCopy->getTriangles().buffer());
            EXPECT_EQ(own->triangles->indexCount, 12);
            // Reads every index through the template; six vertices allow 0 to 5.
            for (int k = 0; k < own->triangles->indexCount; ++k) EXPECT_LT(own->triangles->indices[k], 6);
        } else {
            ASSERT_EQ(own->triangles->vertexCount, 4);
            EXPECT_EQ(own->triangles->indices, quadTriangles);
            for (int k = 0; k < 4; ++k) {
                EXPECT_EQ(own->triangles->vertices[k].u, regionVertices[k].u);
                EXPECT_EQ(own->triangles->vertices[k].v, regionVertices[k].v);
            }
        }
    }
    // A new parent's triangles replace the mesh's own: its template is made
    // anew over them.
    auto* meshCopy = static_cast<MeshAttachment*>(copies[1]);
    MeshAttachment* parent = static_cast<MeshAttachment*>(copies[2])->getParentMesh();
    ASSERT_NE(parent, nullptr);
    const void* before = meshCopy->getRendererObject();
    // The template points into the mesh's triangle list, which this call replaces, so keeping the
    // old template would leave its indices pointing at the former list.
    meshCopy->setParentMesh(parent);
    const auto* remade = static_cast<AttachmentVertices*>(meshCopy->getRendererObject());
    ASSERT_NE(remade, nullptr);
    EXPECT_NE(remade, before);
    EXPECT_EQ(remade->triangles->indices, meshCopy->getTriangles().buffer());
    EXPECT_EQ(remade->triangles->vertexCount, 6);
    for (Attachment* copy : copies) copy->release();
}

// The extension replaces the runtime's plain one for the whole process.
class ExtensionTest : public ::testing::Test {
protected:
    void TearDown() override {
        setObjectDisposeCallback(nullptr);
        // The instance is process-wide and the test put a local object there; without this, later
        // tests would go on using it after its end. It is null in a test that swapped nothing.
        if (previous != nullptr) SpineExtension::setInstance(previous);
    }
    SpineExtension* previous = nullptr;
    std::vector<void*> disposed;
};

TEST_F(ExtensionTest, EveryFreedRuntimeObjectPassesTheDisposeCallback) {
    // The runtime's first need made the engine's extension.
    EXPECT_NE(dynamic_cast<EngineExtension*>(SpineExtension::getInstance()), nullptr);
    EngineExtension extension;
    // Setting an instance returns the one it replaces, kept for TearDown.
    previous = SpineExtension::setInstance(&extension);
    setObjectDisposeCallback([this](void* p) { disposed.push_back(p); });
    auto* data = new SkeletonData();
    delete data;
    // Searched for rather than compared with a single entry, as the data's own members may pass
    // the callback too. The deleted pointer serves only as an address.
    EXPECT_NE(std::find(disposed.begin(), disposed.end(), data), disposed.end());
    // Without a callback freeing goes on silently.
    setObjectDisposeCallback(nullptr);
    disposed.clear();
    delete new SkeletonData();
    EXPECT_TRUE(disposed.empty());
}

TEST_F(ExtensionTest, FilesAreReadWholeThroughTheFileLayer) {
    EngineExtension extension;
    const std::string path = ::testing::TempDir() + "spine_extension_read.json";
    {
        // The inner block closes the stream, so the bytes are on disk before they are read back.
        std::ofstream out(path, std::ios::binary);
        // The text has a zero byte inside, so its length of 9 is given; otherwise the string would
        // end after the colon. The read must likewise go by length, not stop at the zero.
        out << std::string("{\"a\":\0 1}", 9);
    }
    int length = -1;
    char* bytes = extension.readWholeFile(path.c_str(), &length);
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(std::string(bytes, static_cast<size_t>(length)), std::string("{\"a\":\0 1}", 9));
    // The buffer belongs to the caller and came from the extension, so it goes back through the
    // extension.
    extension.freeMemory(bytes, __FILE__, __LINE__);
    std::remove(path.c_str());

    // Set to -1 again so that the 0 below shows that a failed read writes the length too.
    length = -1;
    EXPECT_EQ(extension.readWholeFile((path + ".missing").c_str(), &length), nullptr);
    EXPECT_EQ(length, 0);
}

} // namespace
