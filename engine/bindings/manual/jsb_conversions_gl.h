#pragma once

// Script conversions of the GL binding's own argument types, given to the
// binding core as converters (jsb::ArgConverter) so that GL rows convert
// their arguments as every other row does.
#include "engine/bindings/manual/WebGLObject.h"
#include "engine/bindings/manual/core/jsb_binding_shape.h"
#include "engine/platform/gl/GLDispatch.h"

#include <cstdint>

// Values of a float or int array argument: a copy of a script array (owned)
// or the memory of a typed array or ArrayBuffer read as 32-bit values.
struct GLArrayData {
    GLArrayData() = default;
    GLArrayData(const GLArrayData&) = delete;
    GLArrayData& operator=(const GLArrayData&) = delete;
    ~GLArrayData();

    void* data = nullptr;
    uint32_t count = 0;
    bool owned = false;
};

struct GLFloatArray : GLArrayData {};
struct GLIntArray : GLArrayData {};

// A typed array or ArrayBuffer argument: its memory and byte count.
struct ViewData {
    uint8_t* data = nullptr;
    uint32_t length = 0;
    bool present = false; // neither undefined nor null
};

// bufferData's middle argument: a size, or the data whose byte count is the size.
struct BufferSourceData {
    GLsizeiptr size = 0;
    const void* data = nullptr;
};

// drawElements' byte offset: a number converts as int, anything else is 0.
struct GLIndexOffset {
    GLint offset = 0;
    // Checks read it as the byte offset it is.
    operator int64_t() const { return offset; }
};

// A GL enum argument: converts as uint, but undefined or null breaks GL's
// enum rule before anything is converted (the call records GL_INVALID_ENUM).
struct GLEnumArg {
    GLenum value = 0;
    operator GLenum() const { return value; }
};

namespace jsb {
template <>
struct ArgConverter<GLEnumArg> {
    static GLenum refuse(const se::Value& v) { return v.isNullOrUndefined() ? GL_INVALID_ENUM : GL_NO_ERROR; }
    static bool from(const se::Value& v, GLEnumArg* out) { return seval_to_uint32(v, &out->value); }
};
} // namespace jsb

// Typed array or ArrayBuffer: its memory and byte count; undefined or null:
// no data, count 0. Anything else is refused.
bool JSB_get_arraybufferview_dataptr(const se::Value& v, uint32_t* count, void** data);
bool JSB_get_float_array_data(const se::Value& v, GLArrayData* out);
bool JSB_get_int_array_data(const se::Value& v, GLArrayData* out);
// The most elements a script array argument may have: more cannot be meant
// for GL (the GL binding gives the components of its largest uniform array).
void JSB_limit_array_values(uint32_t count);

bool seval_to_gl_view(const se::Value& v, ViewData* out);
bool seval_to_gl_buffer_source(const se::Value& v, BufferSourceData* out);
bool seval_to_gl_index_offset(const se::Value& v, GLIndexOffset* out);
bool seval_to_gl_float_array(const se::Value& v, GLFloatArray* out);
bool seval_to_gl_int_array(const se::Value& v, GLIntArray* out);

JSB_ARG_CONVERTER(ViewData, seval_to_gl_view)
JSB_ARG_CONVERTER(BufferSourceData, seval_to_gl_buffer_source)
JSB_ARG_CONVERTER(GLIndexOffset, seval_to_gl_index_offset)
JSB_ARG_CONVERTER(GLFloatArray, seval_to_gl_float_array)
JSB_ARG_CONVERTER(GLIntArray, seval_to_gl_int_array)
// WebGL objects unwrap only from their own script classes.
JSB_ARG_CONVERTER(WebGLObject*, seval_to_webgl_object<WebGLObject>)
JSB_ARG_CONVERTER(WebGLTexture*, seval_to_webgl_object<WebGLTexture>)
JSB_ARG_CONVERTER(WebGLBuffer*, seval_to_webgl_object<WebGLBuffer>)
JSB_ARG_CONVERTER(WebGLRenderbuffer*, seval_to_webgl_object<WebGLRenderbuffer>)
JSB_ARG_CONVERTER(WebGLFramebuffer*, seval_to_webgl_object<WebGLFramebuffer>)
JSB_ARG_CONVERTER(WebGLProgram*, seval_to_webgl_object<WebGLProgram>)
JSB_ARG_CONVERTER(WebGLShader*, seval_to_webgl_object<WebGLShader>)
