/*
 * Ties GL object names to the script objects that wrap them. jsb_create_webgl_object() makes the
 * GL object, its wrapper and its script object and enters the wrapper in the map for its kind,
 * where webglObjectForName() finds it again. A GL object goes either through
 * jsb_delete_webgl_object() or, when still held, through the wrapper's destructor; both drop the
 * map entry, which resets glName so that the name is not deleted twice. The maps and the default
 * frame buffer name belong to the current engine start.
 */
#include "engine/bindings/manual/WebGLObject.h"

#include "engine/bindings/manual/core/jsb_hand_body.h"

#include "engine/platform/gl/GLDispatch.h"
#include "engine/renderer/gfx/GLStateCache.h"

#include <cstdio>
#include <new>

using engine::renderer::GLStateCache::deleteBuffers;
namespace gl = engine::gl;

WebGLNames::WebGLNames() {
    for (GLObjectMap& map : maps) map.max_load_factor(1.0f);
}

namespace {
// Looked up afresh on each call, since the tables go with the engine start. Without a start the
// spare set is emptied each time, so a reference from an earlier call sees its entries vanish.
WebGLNames& names() {
    if (WebGLNames* current = se::StartState::piece<WebGLNames>()) return *current;
    // No start: lookups find nothing, and what is put here is dropped.
    static WebGLNames* none = new WebGLNames();
    *none = WebGLNames();
    return *none;
}

// The enum value is the index here and in kKinds, so both must hold the kinds in the same order.
GLObjectMap& mapOf(WebGLObjectKind kind) { return names().maps[static_cast<uint32_t>(kind)]; }
} // namespace

GLObjectMap& glTextureObjectMap() { return mapOf(WebGLObjectKind::TEXTURE); }
GLObjectMap& glBufferObjectMap() { return mapOf(WebGLObjectKind::BUFFER); }
GLObjectMap& glRenderbufferObjectMap() { return mapOf(WebGLObjectKind::RENDERBUFFER); }
GLObjectMap& glFramebufferObjectMap() { return mapOf(WebGLObjectKind::FRAMEBUFFER); }
GLObjectMap& glProgramObjectMap() { return mapOf(WebGLObjectKind::PROGRAM); }
GLObjectMap& glShaderObjectMap() { return mapOf(WebGLObjectKind::SHADER); }
ShaderScriptObjectMap& shaderScriptObjectMap() { return names().shaderScriptObjects; }

uint32_t defaultFramebufferName() { return names().defaultFramebufferName; }
void setDefaultFramebufferName(uint32_t name) { names().defaultFramebufferName = name; }

namespace {

// map is a function and not a reference, because the table of these records lives as long as the
// process while the maps change with the engine start.
struct KindInfo {
    const char* className;
    GLObjectMap& (*map)();
    void (*deleteName)(GLuint name);
};

void deleteTexture(GLuint name) { gl::DeleteTextures(1, &name); }
// Buffers are deleted through GLStateCache, not through gl:: like the other kinds; a direct GL
// call would go past that cache.
void deleteBuffer(GLuint name) { deleteBuffers(1, &name); }
void deleteRenderbuffer(GLuint name) { gl::DeleteRenderbuffers(1, &name); }
void deleteFramebuffer(GLuint name) { gl::DeleteFramebuffers(1, &name); }
void deleteProgram(GLuint name) { gl::DeleteProgram(name); }
void deleteShader(GLuint name) { gl::DeleteShader(name); }

// Indexed by WebGLObjectKind.
const KindInfo kKinds[] = {
    {"WebGLTexture", glTextureObjectMap, deleteTexture},
    {"WebGLBuffer", glBufferObjectMap, deleteBuffer},
    {"WebGLRenderbuffer", glRenderbufferObjectMap, deleteRenderbuffer},
    {"WebGLFramebuffer", glFramebufferObjectMap, deleteFramebuffer},
    {"WebGLProgram", glProgramObjectMap, deleteProgram},
    {"WebGLShader", glShaderObjectMap, deleteShader},
};

const KindInfo& infoOf(WebGLObjectKind kind) { return kKinds[static_cast<uint32_t>(kind)]; }

// The glName of a wrapper that holds nothing. With a default frame buffer name of 3, a frame
// buffer wrapper is empty at 3 and a wrapper of another kind at 0.
uint32_t noObjectName(WebGLObjectKind kind) {
    return kind == WebGLObjectKind::FRAMEBUFFER ? defaultFramebufferName() : 0;
}

// What every wrapper's destructor does: a GL object still held is reported,
// deleted and forgotten.
void destroyGLObject(WebGLObject* obj) {
    const uint32_t name = obj->glName;
    if (name == noObjectName(obj->kind)) return;
    const KindInfo& info = infoOf(obj->kind);
    std::printf("Destroy %s (%u) by GC\n", info.className, name);
    std::fflush(stdout);
    info.deleteName(name);
    dropGLObjectEntry(info.map(), name);
}

} // namespace

bool finalizeWebGLObject(se::State& s) {
    auto* obj = static_cast<WebGLObject*>(s.nativeThisObject());
    if (obj == nullptr) return true;
    se::ScriptEngine* engine = se::ScriptEngine::getInstance();
    // The old flag is put back at the end, not cleared, so a finalizer run inside a collection
    // leaves the flag set.
    const bool wasCollecting = engine->isGarbageCollecting();
    engine->_setGarbageCollecting(true);
    // Done while glName still holds the name: the release may run the destructor, which resets it.
    if (obj->kind == WebGLObjectKind::SHADER) shaderScriptObjectMap().erase(obj->glName);
    // Outside a clean-up the GL delete waits for the end of the frame: the
    // collector must not run it.
    if (engine->isInCleanup()) {
        obj->release();
    } else {
        obj->autorelease();
    }
    engine->_setGarbageCollecting(wasCollecting);
    return true;
}

WebGLTexture::~WebGLTexture() { destroyGLObject(this); }
WebGLBuffer::~WebGLBuffer() { destroyGLObject(this); }
WebGLRenderbuffer::~WebGLRenderbuffer() { destroyGLObject(this); }
WebGLFramebuffer::~WebGLFramebuffer() { destroyGLObject(this); }
WebGLProgram::~WebGLProgram() { destroyGLObject(this); }
WebGLShader::~WebGLShader() { destroyGLObject(this); }

// The wrapper must still be alive, as its glName is reset through the map's pointer. After that
// its destructor sees nothing to delete, even if GL has given the same name to a new object.
void dropGLObjectEntry(GLObjectMap& map, uint32_t name) {
    auto it = map.find(name);
    if (it == map.end()) return;
    it->second->glName = noObjectName(it->second->kind);
    map.erase(it);
}

GLObjectMap& glObjectMapOf(WebGLObjectKind kind) { return infoOf(kind).map(); }

// False means the name is not in the map, and ret is left alone. A wrapper that has no script
// object gives null and still returns true.
bool webglObjectForName(const GLObjectMap& map, uint32_t name, se::Value* ret) {
    auto it = map.find(name);
    if (it == map.end()) return false;
    if (se::Object* found = jsb::scriptObjectOf(it->second)) {
        ret->setObject(found);
    } else {
        ret->setNull();
    }
    return true;
}

namespace {
bool classIsOrDerives(se::Class* cls, se::Class* expected) {
    if (expected == nullptr) return false;
    for (; cls != nullptr; cls = cls->_getParentClass()) {
        if (cls == expected) return true;
    }
    return false;
}

} // namespace

// Null and undefined succeed with a null *ret, so a caller that needs an object has to test the
// pointer as well as the result.
template <typename T>
bool seval_to_webgl_object(const se::Value& v, T** ret) {
    *ret = nullptr;
    if (v.isNullOrUndefined()) return true;
    if (!v.isObject()) return false;
    se::Object* obj = v.toObject();
    void* ptr = obj->getPrivateData();
    // The private pointer is untyped, so the class chain is checked before the cast; without that,
    // a texture passed as a buffer would be read as one.
    if (ptr == nullptr || !classIsOrDerives(obj->_getClass(), JSBClassRegistry::classOf<T>())) return false;
    *ret = static_cast<T*>(ptr);
    return true;
}

// The template's body is in this source file, so other files can link only against the types
// listed here; a new wrapper type needs its own line.
template bool seval_to_webgl_object<WebGLObject>(const se::Value&, WebGLObject**);
template bool seval_to_webgl_object<WebGLTexture>(const se::Value&, WebGLTexture**);
template bool seval_to_webgl_object<WebGLBuffer>(const se::Value&, WebGLBuffer**);
template bool seval_to_webgl_object<WebGLRenderbuffer>(const se::Value&, WebGLRenderbuffer**);
template bool seval_to_webgl_object<WebGLFramebuffer>(const se::Value&, WebGLFramebuffer**);
template bool seval_to_webgl_object<WebGLProgram>(const se::Value&, WebGLProgram**);
template bool seval_to_webgl_object<WebGLShader>(const se::Value&, WebGLShader**);

namespace {
GLuint genName(WebGLObjectKind kind, uint32_t shaderType) {
    GLuint name = 0;
    switch (kind) {
        case WebGLObjectKind::TEXTURE: gl::GenTextures(1, &name); break;
        case WebGLObjectKind::BUFFER: gl::GenBuffers(1, &name); break;
        case WebGLObjectKind::RENDERBUFFER: gl::GenRenderbuffers(1, &name); break;
        case WebGLObjectKind::FRAMEBUFFER: gl::GenFramebuffers(1, &name); break;
        case WebGLObjectKind::PROGRAM: name = gl::CreateProgram(); break;
        case WebGLObjectKind::SHADER: name = gl::CreateShader(shaderType); break;
    }
    return name;
}
} // namespace

template <typename T>
se::Value jsb_create_webgl_object(uint32_t shaderType) {
    const WebGLObjectKind kind = T::kKind;
    const KindInfo& info = infoOf(kind);
    const GLuint name = genName(kind, shaderType);
    se::Class* cls = JSBClassRegistry::classOf<T>();
    T* wrapper = cls != nullptr ? new (std::nothrow) T(name) : nullptr;
    if (wrapper == nullptr) {
        // Nothing to hold the GL object: give it back.
        info.deleteName(name);
        return se::Value();
    }
    se::Object* obj = se::Object::createObjectWithClass(cls);
    se::Value result(obj, true);
    obj->setProperty("_id", se::Value(name));
    // The creation reference of obj becomes the native-pointer map's.
    obj->setPrivateData(wrapper);
    // A failed create (name 0) is wrapped but never mapped: its destructor
    // forgets no entry, so a mapped one would outlive the wrapper.
    if (name != noObjectName(kind)) {
        info.map().emplace(name, wrapper);
        // This second root keeps a shader's script object alive until the shader is deleted or its
        // finalizer runs.
        if (kind == WebGLObjectKind::SHADER) shaderScriptObjectMap().emplace(name, se::Value(obj, true));
    }
    return result;
}

template se::Value jsb_create_webgl_object<WebGLTexture>(uint32_t);
template se::Value jsb_create_webgl_object<WebGLBuffer>(uint32_t);
template se::Value jsb_create_webgl_object<WebGLRenderbuffer>(uint32_t);
template se::Value jsb_create_webgl_object<WebGLFramebuffer>(uint32_t);
template se::Value jsb_create_webgl_object<WebGLProgram>(uint32_t);
template se::Value jsb_create_webgl_object<WebGLShader>(uint32_t);

void jsb_delete_webgl_object(WebGLObject* obj, WebGLObjectKind kind) {
    const KindInfo& info = infoOf(kind);
    if (kind == WebGLObjectKind::FRAMEBUFFER) {
        // The default frame buffer is never deleted from script.
        if (obj == nullptr || obj->glName == defaultFramebufferName()) return;
        const uint32_t name = obj->glName;
        info.deleteName(name);
        dropGLObjectEntry(info.map(), name);
        obj->glName = defaultFramebufferName();
        return;
    }
    // A null object gives name 0, which GL ignores in a delete and which creation does not map for
    // these kinds.
    const uint32_t name = obj != nullptr ? obj->glName : 0;
    info.deleteName(name);
    if (kind == WebGLObjectKind::SHADER) {
        if (obj != nullptr) obj->glName = 0;
        shaderScriptObjectMap().erase(name);
        dropGLObjectEntry(info.map(), name);
        return;
    }
    dropGLObjectEntry(info.map(), name);
    // Dropping the entry has already reset a mapped wrapper; this covers one that was not in the
    // map.
    if (obj != nullptr) obj->glName = 0;
}
