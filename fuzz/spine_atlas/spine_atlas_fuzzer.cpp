// Atlas text from outside: every region the atlas keeps lies inside its page,
// and region and mesh attachments made from it compute their UVs.
#include "engine/spine/runtime/spine.h"

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace {

// Gives every other page a texture size, as a texture provider would.
class SizingLoader : public spine::TextureLoader {
public:
    void loadPageTexture(spine::AtlasPage& page, const spine::String&) override {
        if (++pages % 2 == 0) {
            page.width = 256;
            page.height = 128;
        }
        page.setRendererObject(this);
    }
    void unloadPageTexture(void*) override { ++unloaded; }
    int pages = 0, unloaded = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > INT_MAX) return 0;
    SizingLoader textures;
    {
        spine::Atlas atlas(reinterpret_cast<const char*>(data), static_cast<int>(size), "", &textures);
        spine::AtlasAttachmentLoader loader(&atlas);
        spine::Skin skin("s");
        for (spine::AtlasRegion* region : atlas.getRegions()) {
            spine::AtlasPage* page = region->page;
            bool turned = region->degrees == 90 || region->degrees == 270;
            long long right = region->x + static_cast<long long>(turned ? region->height : region->width);
            long long bottom = region->y + static_cast<long long>(turned ? region->width : region->height);
            if (region->x < 0 || region->y < 0 || right > page->width || bottom > page->height) std::abort();
            std::unique_ptr<spine::RegionAttachment> quad(loader.newRegionAttachment(skin, "r", region->name));
            quad->setWidth(10);
            quad->setHeight(10);
            quad->updateOffset();
            std::unique_ptr<spine::MeshAttachment> mesh(loader.newMeshAttachment(skin, "m", region->name));
            for (float uv : {0.0f, 0.0f, 1.0f, 0.5f, 0.25f, 1.0f}) mesh->getRegionUVs().add(uv);
            mesh->updateUVs();
        }
    }
    // Every page that got a texture gave it back.
    if (textures.unloaded != textures.pages) std::abort();
    return 0;
}
