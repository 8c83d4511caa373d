/*
 * Connects the runtime to the engine's textures, vertex templates and files. Loading an atlas page
 * asks the process-wide provider for a texture and stores it, retained, as the page's renderer
 * object. Preparing an attachment later follows its region to that page and builds the vertex
 * template around the same texture, so a page must have its texture before its attachments are
 * prepared. The provider and the dispose callback are shared by all loaders and extensions, and a
 * change affects the next load or free.
 */
#include "engine/spine/EngineLoaders.h"

#include "engine/host/FileUtils.h"
#include "engine/middleware/Texture2D.h"
#include "engine/spine/AttachmentVertices.h"
#include "engine/spine/runtime/Attachments.h"

#include <cstdlib>
#include <cstring>
#include <typeinfo>

namespace spine {

namespace {

TextureProvider& textureProvider() {
    static TextureProvider provider;
    return provider;
}

ObjectDisposeCallback& objectDisposeCallback() {
    static ObjectDisposeCallback callback;
    return callback;
}

constexpr unsigned GL_NEAREST_ = 9728;
constexpr unsigned GL_LINEAR_ = 9729;
constexpr unsigned GL_NEAREST_MIPMAP_NEAREST_ = 9984;
constexpr unsigned GL_LINEAR_MIPMAP_NEAREST_ = 9985;
constexpr unsigned GL_NEAREST_MIPMAP_LINEAR_ = 9986;
constexpr unsigned GL_LINEAR_MIPMAP_LINEAR_ = 9987;
constexpr unsigned GL_REPEAT_ = 10497;
constexpr unsigned GL_CLAMP_TO_EDGE_ = 33071;

// Reads the attachment's renderer object as its AtlasRegion, then stores the new template as the
// renderer object. It can therefore run only once per attachment: a second run would read the
// template as a region.
template <typename T>
void attachVertices(T& attachment, int vertexCount, uint16_t* indices, int indexCount) {
    auto* region = static_cast<AtlasRegion*>(attachment.getRendererObject());
    engine::middleware::Texture2D* texture = nullptr;
    // Without a region or page the template is still built, with a null texture; drawnAttachment
    // then reports nothing to draw.
    if (region != nullptr && region->page != nullptr) {
        texture = static_cast<engine::middleware::Texture2D*>(region->page->getRendererObject());
    }
    setAttachmentVertices(attachment,
                          newAttachmentVertices(texture, vertexCount, indices, indexCount, attachment.getUVs()));
}

} // namespace

void setTextureProvider(const TextureProvider& provider) { textureProvider() = provider; }

void setObjectDisposeCallback(const ObjectDisposeCallback& callback) { objectDisposeCallback() = callback; }

// MipMap and MipMapLinearLinear share one GL value, and a filter not listed falls back to linear.
unsigned glFilter(TextureFilter filter) {
    switch (filter) {
        case TextureFilter_Nearest: return GL_NEAREST_;
        case TextureFilter_Linear: return GL_LINEAR_;
        case TextureFilter_MipMap:
        case TextureFilter_MipMapLinearLinear: return GL_LINEAR_MIPMAP_LINEAR_;
        case TextureFilter_MipMapNearestNearest: return GL_NEAREST_MIPMAP_NEAREST_;
        case TextureFilter_MipMapLinearNearest: return GL_LINEAR_MIPMAP_NEAREST_;
        case TextureFilter_MipMapNearestLinear: return GL_NEAREST_MIPMAP_LINEAR_;
        default: return GL_LINEAR_;
    }
}

unsigned glWrap(TextureWrap wrap) { return wrap == TextureWrap_ClampToEdge ? GL_CLAMP_TO_EDGE_ : GL_REPEAT_; }

EngineTextureLoader::~EngineTextureLoader() = default;

void EngineTextureLoader::loadPageTexture(AtlasPage& page, const String& path) {
    // A copy: the provider may be replaced while it runs.
    TextureProvider provider = textureProvider();
    if (!provider) return;
    engine::middleware::Texture2D* texture = provider(path.buffer());
    if (texture == nullptr) return;
    // The page's own reference, given back by unloadPageTexture. It is taken only once the
    // provider has returned a texture, so a page left without one has nothing to release.
    texture->retain();
    engine::middleware::Texture2D::TexParams params;
    params.minFilter = glFilter(page.minFilter);
    params.magFilter = glFilter(page.magFilter);
    params.wrapS = glWrap(page.uWrap);
    params.wrapT = glWrap(page.vWrap);
    texture->setTexParameters(params);
    page.setRendererObject(texture);
    // The size the page had before is replaced by the real size of the texture, in pixels.
    page.width = texture->getPixelsWide();
    page.height = texture->getPixelsHigh();
}

void EngineTextureLoader::unloadPageTexture(void* texture) {
    if (texture != nullptr) static_cast<engine::middleware::Texture2D*>(texture)->release();
}

EngineAtlasAttachmentLoader::~EngineAtlasAttachmentLoader() = default;

void EngineAtlasAttachmentLoader::prepareAttachment(Attachment* attachment) {
    if (attachment == nullptr) return;
    // The exact type is compared, so a subclass of either attachment, like every other kind, keeps
    // the renderer object it came with.
    if (typeid(*attachment) == typeid(RegionAttachment)) {
        // A region is a quad: four corners, and two triangles of three indices each.
        attachVertices(*static_cast<RegionAttachment*>(attachment), 4, quadTriangles, 6);
    } else if (typeid(*attachment) == typeid(MeshAttachment)) {
        auto* mesh = static_cast<MeshAttachment*>(attachment);
        Vector<unsigned short>& triangles = mesh->getTriangles();
        // The length counts floats, two per vertex: a length of 10 gives 5 vertices.
        attachVertices(*mesh, static_cast<int>(mesh->getWorldVerticesLength() / 2), triangles.buffer(),
                       static_cast<int>(triangles.size()));
    }
}

EngineExtension::~EngineExtension() = default;

void EngineExtension::freeMemory(void* mem, const char* file, int line) {
    const ObjectDisposeCallback& callback = objectDisposeCallback();
    // Runs before the memory goes, while the address cannot yet belong to a new object.
    if (callback && mem != nullptr) callback(mem);
    DefaultSpineExtension::freeMemory(mem, file, line);
}

char* EngineExtension::readWholeFile(const String& path, int* length) {
    *length = 0;
    if (path.buffer() == nullptr) return nullptr;
    engine::FileUtils* files = engine::FileUtils::getInstance();
    engine::Data data = files->getDataFromFile(files->fullPathForFilename(path.buffer()));
    // The length is reported as an int, so larger files are refused. Each failure returns null
    // with `*length` already 0.
    if (data.isNull() || data.getSize() > 0x7fffffff) return nullptr;
    auto size = static_cast<size_t>(data.getSize());
    // malloc(0) may return null, which would look like a failed read, so zero bytes of data still
    // get a one-byte block and a length of 0.
    auto* bytes = static_cast<char*>(std::malloc(size > 0 ? size : 1));
    if (bytes == nullptr) return nullptr;
    std::memcpy(bytes, data.getBytes(), size);
    *length = static_cast<int>(size);
    return bytes;
}

// Replaces the runtime's plain extension for the whole process.
SpineExtension* getDefaultExtension() { return new EngineExtension(); }

} // namespace spine
