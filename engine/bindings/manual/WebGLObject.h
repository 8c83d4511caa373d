#pragma once

// Native wrappers behind the script objects of the WebGL-style GL binding, and
// the per-kind maps from GL names back to them. A wrapper holds one GL name;
// the script object owns the wrapper's single reference.
#include "engine/bindings/jswrapper/SeApi.h"
#include "engine/bindings/jswrapper/StartState.h"
#include "engine/foundation/Ref.h"

#include <cstdint>
#include <unordered_map>

enum class WebGLObjectKind : uint32_t {
    TEXTURE = 0,
    BUFFER = 1,
    RENDERBUFFER = 2,
    FRAMEBUFFER = 3,
    PROGRAM = 4,
    SHADER = 5
};

class WebGLObject : public engine::Ref {
public:
    ~WebGLObject() override = default;

    uint32_t glName;
    WebGLObjectKind kind;

protected:
    WebGLObject(uint32_t name, WebGLObjectKind objectKind) : glName(name), kind(objectKind) {}
};

#define JSB_WEBGL_OBJECT_CLASS(Name, Kind)                                                                             \
    class Name final : public WebGLObject {                                                                            \
    public:                                                                                                            \
        static constexpr WebGLObjectKind kKind = WebGLObjectKind::Kind;                                                \
        explicit Name(uint32_t name) : WebGLObject(name, WebGLObjectKind::Kind) {}                                     \
        ~Name() override;                                                                                              \
    };
JSB_WEBGL_OBJECT_CLASS(WebGLTexture, TEXTURE)
JSB_WEBGL_OBJECT_CLASS(WebGLBuffer, BUFFER)
JSB_WEBGL_OBJECT_CLASS(WebGLRenderbuffer, RENDERBUFFER)
JSB_WEBGL_OBJECT_CLASS(WebGLFramebuffer, FRAMEBUFFER)
JSB_WEBGL_OBJECT_CLASS(WebGLProgram, PROGRAM)
JSB_WEBGL_OBJECT_CLASS(WebGLShader, SHADER)
#undef JSB_WEBGL_OBJECT_CLASS

// GL name -> wrapper. An entry neither retains nor owns its wrapper; the
// wrapper's destructor removes it.
using GLObjectMap = std::unordered_map<uint32_t, WebGLObject*>;
// GL shader name -> the shader's script object, rooted while the entry lives.
using ShaderScriptObjectMap = std::unordered_map<uint32_t, se::Value>;

// The GL binding's part of one engine start: its name maps and the frame
// buffer that stands for none. Outside a start the accessors below give an
// empty set that nothing keeps.
struct WebGLNames final : se::StartState::Piece {
    WebGLNames();
    // Shaders' script objects are let go with the other script values.
    void releaseScriptValues() override { shaderScriptObjects.clear(); }

    GLObjectMap maps[6]; // by WebGLObjectKind
    ShaderScriptObjectMap shaderScriptObjects;
    uint32_t defaultFramebufferName = 0;
};

GLObjectMap& glTextureObjectMap();
GLObjectMap& glBufferObjectMap();
GLObjectMap& glRenderbufferObjectMap();
GLObjectMap& glFramebufferObjectMap();
GLObjectMap& glProgramObjectMap();
GLObjectMap& glShaderObjectMap();
ShaderScriptObjectMap& shaderScriptObjectMap();

// The frame buffer bound when the GL binding was registered; stands for "no
// frame buffer object" throughout the binding.
uint32_t defaultFramebufferName();
void setDefaultFramebufferName(uint32_t name);

// The native type that names the script class of getActiveAttrib's and
// getActiveUniform's answers, whose objects have no native object.
struct WebGLActiveInfo {};

// Resets the wrapper registered for name (to defaultFramebufferName for frame
// buffers, else 0) and erases the entry; nothing when name has no entry.
void dropGLObjectEntry(GLObjectMap& map, uint32_t name);

GLObjectMap& glObjectMapOf(WebGLObjectKind kind);

// The script object of the wrapper registered for name. False (ret untouched)
// when the map has no entry; null when the wrapper has no script object.
// Never creates a wrapper or a script object.
bool webglObjectForName(const GLObjectMap& map, uint32_t name, se::Value* ret);

// Unwraps a WebGL object argument: undefined and null give null; an object
// gives its wrapper only when its script class is T's class (or derives from
// it), so neither another WebGL kind nor a foreign bound object is read as T.
template <typename T>
bool seval_to_webgl_object(const se::Value& v, T** ret);

// Finalizer body of the six wrapper classes: the wrapper's GL object goes
// at the end of the frame, or at once during a clean-up.
bool finalizeWebGLObject(se::State& s);

// Creates the GL object of T's kind (a shader of shaderType) and its wrapper
// and script object; the result holds the script object, or is undefined when
// nothing could be made.
template <typename T>
se::Value jsb_create_webgl_object(uint32_t shaderType = 0);

// Delete calls of the script binding: null deletes name 0 (frame buffers:
// nothing), the wrapper's name is reset and its map entry dropped.
void jsb_delete_webgl_object(WebGLObject* obj, WebGLObjectKind kind);
