#pragma once

// The hooks through which the runtime reaches the engine: page textures from
// the caller's texture provider, vertex templates for region and mesh
// attachments, and an extension that reads through the file layer and tells
// the caller about every runtime object it frees.
#include "engine/middleware/Texture2D.h"
#include "engine/spine/runtime/Atlas.h"
#include "engine/spine/runtime/AttachmentLoader.h"
#include "engine/spine/runtime/Extension.h"

#include <functional>

namespace spine {

// The texture of an atlas page by its texture name, or null.
using TextureProvider = std::function<engine::middleware::Texture2D*(const char* name)>;
// Called with each runtime object (or buffer) just before it is freed.
using ObjectDisposeCallback = std::function<void(void* object)>;

// Both replace the earlier callback; an empty function clears it.
void setTextureProvider(const TextureProvider& provider);
void setObjectDisposeCallback(const ObjectDisposeCallback& callback);

// Gives each page the provider's texture (retained) and its GL parameters;
// without a provider, or for a name it does not know, the page keeps none.
class EngineTextureLoader : public TextureLoader {
public:
    EngineTextureLoader() = default;
    ~EngineTextureLoader() override;
    void loadPageTexture(AtlasPage& page, const String& path) override;
    void unloadPageTexture(void* texture) override;
};

// GL enum of a page's filter and wrap.
unsigned glFilter(TextureFilter filter);
unsigned glWrap(TextureWrap wrap);

// Region and mesh attachments get an AttachmentVertices as their renderer
// object, which dies with the attachment.
class EngineAtlasAttachmentLoader : public AtlasAttachmentLoader {
public:
    explicit EngineAtlasAttachmentLoader(Atlas* atlas) : AtlasAttachmentLoader(atlas) {}
    ~EngineAtlasAttachmentLoader() override;
    void prepareAttachment(Attachment* attachment) override;
};

class EngineExtension : public DefaultSpineExtension {
public:
    ~EngineExtension() override;
    void freeMemory(void* mem, const char* file, int line) override;
    // Through the engine's search paths.
    char* readWholeFile(const String& path, int* length) override;
};

} // namespace spine
