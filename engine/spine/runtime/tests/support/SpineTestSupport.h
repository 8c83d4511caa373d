#pragma once

// Shared helpers of the runtime tests: an extension that counts every
// allocation and free, fixtures, loaders that record their calls, and a
// structural dump of skeleton data.
#include "engine/spine/runtime/spine.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace spinetest {

class CountingExtension : public spine::DefaultSpineExtension {
public:
    void* allocate(size_t size, const char* file, int line) override;
    void* callocate(size_t num, size_t size, const char* file, int line) override;
    void* reallocate(void* ptr, size_t size, const char* file, int line) override;
    void freeMemory(void* mem, const char* file, int line) override;
    void announceDispose(void* address) override;

    std::map<void*, size_t> live;            // outstanding allocations
    std::vector<void*> freed;                // every freed address, in order
    std::vector<void*> announced;            // every announced inner address
    std::vector<std::pair<char, void*>> log; // 'f' freed, 'a' announced, in order
    size_t allocations = 0;
};

// Installs a counting extension for the test; every test ends with nothing
// allocated through the runtime still alive.
class SpineTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    CountingExtension extension;

private:
    spine::SpineExtension* _previous = nullptr;
};

std::string readFixture(const std::string& name);

// Records the page hook's view of each page, optionally replacing its size
// and giving it a renderer object.
class RecordingTextureLoader : public spine::TextureLoader {
public:
    struct Page {
        std::string name, path;
        int width, height;
        spine::TextureFilter minFilter, magFilter;
        spine::TextureWrap uWrap, vWrap;
    };
    void loadPageTexture(spine::AtlasPage& page, const spine::String& path) override;
    void unloadPageTexture(void* texture) override;

    std::vector<Page> loaded;
    std::vector<void*> unloaded;
    int replaceWidth = 0, replaceHeight = 0;
    int textures[8] = {};
};

// An atlas loader that records, for each attachment handed to the hook, its
// name and what it held at that moment.
class HookRecordingLoader : public spine::AtlasAttachmentLoader {
public:
    explicit HookRecordingLoader(spine::Atlas* atlas) : spine::AtlasAttachmentLoader(atlas) {}
    void prepareAttachment(spine::Attachment* attachment) override;
    std::vector<std::string> prepared;
};

// Attachments without an atlas: regions and meshes get no region.
class PlainLoader : public spine::AttachmentLoader {
public:
    spine::RegionAttachment* newRegionAttachment(spine::Skin&, const spine::String& name,
                                                 const spine::String&) override;
    spine::MeshAttachment* newMeshAttachment(spine::Skin&, const spine::String& name, const spine::String&) override;
    spine::BoundingBoxAttachment* newBoundingBoxAttachment(spine::Skin&, const spine::String& name) override;
    spine::PathAttachment* newPathAttachment(spine::Skin&, const spine::String& name) override;
    spine::PointAttachment* newPointAttachment(spine::Skin&, const spine::String& name) override;
    spine::ClippingAttachment* newClippingAttachment(spine::Skin&, const spine::String& name) override;
};

spine::SkeletonData* readJson(const std::string& json, spine::AttachmentLoader& loader, float scale = 1,
                              std::string* error = nullptr);
spine::SkeletonData* readBinary(const std::string& bytes, spine::AttachmentLoader& loader, float scale = 1,
                                std::string* error = nullptr);

// Every value the readers set, as text; floats rounded to 5 significant digits.
std::string dump(spine::SkeletonData& data);

std::string str(const spine::String& s);

} // namespace spinetest
