/*
 * Answers script questions about GL state: limits and bindings, programs and shaders, uniforms,
 * attachments and extensions. A row's binding pairs its check with a body here, which asks GL and
 * shapes the raw numbers into script values through small helpers such as typedArrayValue and
 * objectValue. GL names are turned back into script objects through the binding's maps, so those
 * answers depend on what the maps hold. A body signals trouble by the value it returns, by an
 * error left in GL, or by the second member of a Verdict. GetParameter and
 * GetShaderPrecisionFormat read their own arguments instead.
 */
#include "engine/bindings/manual/jsb_opengl_rules.h"

#include "engine/bindings/manual/core/jsb_hand_body.h"
#include "engine/host/Configuration.h"

#include <cstdio>
#include <string>
#include <vector>

// The queries: bodies that answer what GL holds, each with an answer of its
// own for refused arguments.

namespace glbinding {

// The argument is not passed on: GL is asked about GL_FRAMEBUFFER whatever the script gave, and
// judging the target is left to the row's framebufferTargetRule.
GLenum checkFramebufferStatus(GLenum) { return gl::CheckFramebufferStatus(GL_FRAMEBUFFER); }

// GL answers -1 for a name that is not an active uniform, which becomes null. Location 0 is a
// valid one, so the test has to be >= 0 and scripts must compare with null instead of testing for
// truth.
se::Value uniformLocation(GLuint program, const char* name) {
    se::Value result;
    const GLint location = gl::GetUniformLocation(program, name);
    if (location >= 0) {
        result.setInt32(location);
    } else {
        result.setNull();
    }
    return result;
}

namespace {

// Takes over the reference that came with a newly created object. The value gets the object first
// and the reference is dropped after that, so the object is not left without an owner in between.
// Callers must not call decRef themselves. A null object gives a default value.
se::Value objectValue(se::Object* obj) {
    se::Value result;
    if (obj != nullptr) {
        result.setObject(obj);
        obj->decRef();
    }
    return result;
}

// The size is in bytes and not in elements: four floats are passed as 16.
se::Value typedArrayValue(se::Object::TypedArrayType type, const void* data, size_t bytes) {
    return objectValue(se::Object::createTypedArray(type, data, bytes));
}

// Turns each GL integer into a script boolean, any nonzero value being true. If the array cannot
// be created, the null goes on to objectValue, which accepts it.
se::Value booleanArrayValue(const GLint* values, uint32_t count) {
    se::Object* arr = se::Object::createArrayObject(count);
    if (arr != nullptr) {
        for (uint32_t i = 0; i < count; ++i) arr->setArrayElement(i, se::Value(values[i] != 0));
    }
    return objectValue(arr);
}

// Object answers: null for name 0, undefined for a name the binding did not
// create, else the wrapper's script object.
se::Value objectForName(const GLObjectMap& map, GLint name) {
    se::Value result;
    if (name < 1) {
        result.setNull();
    } else {
        // The result of the lookup is not tested: a name missing from the map leaves the default
        // value in place. framebufferAttachmentParameter does test it, to fall back to the number.
        webglObjectForName(map, static_cast<uint32_t>(name), &result);
    }
    return result;
}

// The case a name stands in fixes the script type of the answer, so a new parameter must join the
// group that matches its type. GL is asked with the getter of that group, into variables set to
// zero beforehand, so a refused query still gives a defined value.
se::Value parameterValue(GLenum pname) {
    using TA = se::Object::TypedArrayType;
    se::Value result;
    switch (pname) {
        case GL_LINE_WIDTH:
        case GL_DEPTH_CLEAR_VALUE:
        case GL_POLYGON_OFFSET_UNITS:
        case GL_POLYGON_OFFSET_FACTOR:
        case GL_SAMPLE_COVERAGE_VALUE: {
            GLfloat value = 0.0f;
            gl::GetFloatv(pname, &value);
            result.setFloat(value);
            break;
        }
        case GL_CULL_FACE:
        case GL_DEPTH_TEST:
        case GL_DEPTH_WRITEMASK:
        case GL_STENCIL_TEST:
        case GL_DITHER:
        case GL_BLEND:
        case GL_SCISSOR_TEST:
        case GL_POLYGON_OFFSET_FILL:
        case GL_SAMPLE_COVERAGE_INVERT: {
            GLboolean value = GL_FALSE;
            gl::GetBooleanv(pname, &value);
            result.setBoolean(value != 0);
            break;
        }
        case GL_CULL_FACE_MODE:
        case GL_FRONT_FACE:
        case GL_DEPTH_FUNC:
        case GL_STENCIL_CLEAR_VALUE:
        case GL_STENCIL_FUNC:
        case GL_STENCIL_FAIL:
        case GL_STENCIL_PASS_DEPTH_FAIL:
        case GL_STENCIL_PASS_DEPTH_PASS:
        case GL_STENCIL_REF:
        case GL_UNPACK_ALIGNMENT:
        case GL_MAX_TEXTURE_SIZE:
        case GL_STENCIL_BITS:
        case GL_BLEND_EQUATION_RGB:
        case GL_BLEND_DST_RGB:
        case GL_BLEND_SRC_RGB:
        case GL_BLEND_DST_ALPHA:
        case GL_BLEND_SRC_ALPHA:
        case GL_GENERATE_MIPMAP_HINT:
        case GL_ACTIVE_TEXTURE:
        case GL_MAX_RENDERBUFFER_SIZE:
        case GL_MAX_CUBE_MAP_TEXTURE_SIZE:
        case GL_NUM_COMPRESSED_TEXTURE_FORMATS:
        case GL_STENCIL_BACK_FUNC:
        case GL_STENCIL_BACK_FAIL:
        case GL_STENCIL_BACK_PASS_DEPTH_FAIL:
        case GL_STENCIL_BACK_PASS_DEPTH_PASS:
        case GL_BLEND_EQUATION_ALPHA:
        case GL_MAX_VERTEX_ATTRIBS:
        case GL_MAX_TEXTURE_IMAGE_UNITS:
        case GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS:
        case GL_STENCIL_BACK_REF:
        case GL_MAX_VERTEX_UNIFORM_VECTORS:
        case GL_MAX_VARYING_VECTORS:
        case GL_MAX_FRAGMENT_UNIFORM_VECTORS: result.setInt32(getInteger(pname)); break;
        // Masks use all 32 bits, so they are answered unsigned: with every bit set getInteger
        // gives -1, and the cast makes it 4294967295, where setInt32 would show scripts a negative
        // number.
        case GL_STENCIL_VALUE_MASK:
        case GL_STENCIL_WRITEMASK:
        case GL_STENCIL_BACK_VALUE_MASK:
        case GL_STENCIL_BACK_WRITEMASK: result.setUint32(static_cast<uint32_t>(getInteger(pname))); break;
        case GL_VENDOR:
        case GL_RENDERER:
        case GL_VERSION:
        case GL_SHADING_LANGUAGE_VERSION: {
            const auto* text = reinterpret_cast<const char*>(gl::GetString(pname));
            // GL returns a null pointer when it cannot answer, and a string must not be built from
            // that.
            result.setString(text != nullptr ? text : "");
            break;
        }
        case GL_DEPTH_RANGE:
        case GL_ALIASED_POINT_SIZE_RANGE:
        case GL_ALIASED_LINE_WIDTH_RANGE:
        case GL_COLOR_CLEAR_VALUE:
        case GL_BLEND_COLOR: {
            GLfloat values[4] = {0.0f, 0.0f, 0.0f, 0.0f};
            gl::GetFloatv(pname, values);
            // The colours have four components and the ranges two, so 16 or 8 bytes are copied.
            // The buffer has room for the larger case.
            const size_t count = pname == GL_COLOR_CLEAR_VALUE || pname == GL_BLEND_COLOR ? 4 : 2;
            result = typedArrayValue(TA::FLOAT32, values, count * sizeof(GLfloat));
            break;
        }
        case GL_VIEWPORT:
        case GL_SCISSOR_BOX:
        case GL_MAX_VIEWPORT_DIMS: {
            GLfloat values[4] = {0.0f, 0.0f, 0.0f, 0.0f};
            gl::GetFloatv(pname, values);
            GLint truncated[4];
            // The values are read as floats and cut to integers one by one, 800.0 becoming 800. GL
            // fills only two of them for GL_MAX_VIEWPORT_DIMS; the other two are still the zeros
            // set above and are left out by the count below.
            for (int i = 0; i < 4; ++i) truncated[i] = truncateFloat<int32_t>(values[i]);
            const size_t count = pname == GL_MAX_VIEWPORT_DIMS ? 2 : 4;
            result = typedArrayValue(TA::INT32, truncated, count * sizeof(GLint));
            break;
        }
        case GL_COLOR_WRITEMASK: {
            GLint values[4] = {0, 0, 0, 0};
            gl::GetIntegerv(pname, values);
            result = booleanArrayValue(values, 4);
            break;
        }
        case GL_COMPRESSED_TEXTURE_FORMATS: result = typedArrayValue(TA::FLOAT32, nullptr, 0); break;
        // GL knows its objects by number only, so the bound name is looked up in the map of its
        // own kind. Buffers, textures and the rest are numbered separately, and the wrong map
        // could return an unrelated object with the same number.
        case GL_ARRAY_BUFFER_BINDING:
        case GL_ELEMENT_ARRAY_BUFFER_BINDING: result = objectForName(glBufferObjectMap(), getInteger(pname)); break;
        case GL_TEXTURE_BINDING_2D:
        case GL_TEXTURE_BINDING_CUBE_MAP: result = objectForName(glTextureObjectMap(), getInteger(pname)); break;
        case GL_FRAMEBUFFER_BINDING: result = objectForName(glFramebufferObjectMap(), getInteger(pname)); break;
        case GL_RENDERBUFFER_BINDING: result = objectForName(glRenderbufferObjectMap(), getInteger(pname)); break;
        case GL_CURRENT_PROGRAM: result = objectForName(glProgramObjectMap(), getInteger(pname)); break;
        // The WebGL unpack settings do not exist in GL itself. They are answered from GLStateCache
        // without a GL call, as GL would reject these names.
        case GLStateCache::UNPACK_FLIP_Y_WEBGL: result.setBoolean(GLStateCache::isUnpackFlipY()); break;
        case GLStateCache::UNPACK_PREMULTIPLY_ALPHA_WEBGL:
            result.setBoolean(GLStateCache::isUnpackPremultiplyAlpha());
            break;
        case GLStateCache::UNPACK_COLORSPACE_CONVERSION_WEBGL: result.setBoolean(false); break;
        // A name without a case is not passed to GL, so it raises no GL error: it is printed and
        // answered with null. The flush makes the message appear at once.
        default:
            std::printf("glGetIntegerv: pname: 0x%x\n", pname);
            std::fflush(stdout);
            result.setNull();
            break;
    }
    return result;
}

// Logs and sources: "" when GL has no text (or reports an error), else the
// text up to its terminating zero.
se::Value textQuery(GLuint name, void (*length)(GLuint, GLenum, GLint*), GLenum lengthName,
                    void (*text)(GLuint, GLsizei, GLsizei*, GLchar*)) {
    GLint size = 0;
    length(name, lengthName, &size);
    // The order of the tests matters. With a size below 1 GetError is not called, so an error
    // raised by the length query stays in GL for a later reader; with a usable size the error is
    // taken out of GL here.
    if (size < 1 || gl::GetError() != GL_NO_ERROR) return se::Value(std::string());
    // The size GL reports includes the terminating zero, so a log of 11 characters gives 12 and a
    // buffer of 13 zeros. GL may write 12 of them, and the string built from the buffer ends at
    // the first zero in any case.
    std::vector<GLchar> buffer(static_cast<size_t>(size) + 1, 0);
    text(name, size, nullptr, buffer.data());
    return se::Value(std::string(buffer.data()));
}

// These forwarders give textQuery plain functions whose signatures match its two pointer
// parameters exactly, so one body can serve logs and sources of both programs and shaders.
void getProgramivEntry(GLuint name, GLenum pname, GLint* value) { gl::GetProgramiv(name, pname, value); }
void getShaderivEntry(GLuint name, GLenum pname, GLint* value) { gl::GetShaderiv(name, pname, value); }
void programInfoLogEntry(GLuint name, GLsizei size, GLsizei* length, GLchar* text) {
    gl::GetProgramInfoLog(name, size, length, text);
}
void shaderInfoLogEntry(GLuint name, GLsizei size, GLsizei* length, GLchar* text) {
    gl::GetShaderInfoLog(name, size, length, text);
}
void shaderSourceEntry(GLuint name, GLsizei size, GLsizei* length, GLchar* text) {
    gl::GetShaderSource(name, size, length, text);
}

// The extension names GL reports under the names scripts know them by.
const char* scriptExtensionName(const std::string& name) {
    static const struct {
        const char* gl;
        const char* script;
    } kRenamed[] = {
        {"GL_EXT_texture_compression_s3tc", "WEBGL_compressed_texture_s3tc"},
        {"GL_OES_compressed_ETC1_RGB8_texture", "WEBGL_compressed_texture_etc1"},
        {"GL_IMG_texture_compression_pvrtc", "WEBGL_compressed_texture_pvrtc"},
    };
    // Compares whole names. Null means that there is no other name and the caller keeps GL's own;
    // a returned pointer is a literal and needs no freeing.
    for (const auto& r : kRenamed) {
        if (name == r.gl) return r.script;
    }
    return nullptr;
}

// The two ranges are powers of two and precision is a number of bits, so 127 stands for magnitudes
// up to about 2 to the 127th.
struct PrecisionFormat {
    int rangeMin, rangeMax, precision;
};

} // namespace

// getActiveAttrib and getActiveUniform: a "WebGLActiveInfo" object, or null
// when GL does not answer for the index.
template <bool Uniform>
se::Value activeInfo(GLuint program, GLint index) {
    se::Value result;
    result.setNull();
    GLint maxLength = 0;
    gl::GetProgramiv(program, Uniform ? GL_ACTIVE_UNIFORM_MAX_LENGTH : GL_ACTIVE_ATTRIBUTE_MAX_LENGTH, &maxLength);
    // Guards the size computed next: a negative length cast to size_t would ask for an enormous
    // buffer.
    if (maxLength < 0) maxLength = 0;
    std::vector<GLchar> name(static_cast<size_t>(maxLength) + 1, 0);
    // Both start at -1, which GL does not give for an active variable. GL leaves its outputs
    // untouched when it refuses the index, so finding -1 afterwards means there was no answer and
    // the result stays null.
    GLint size = -1;
    GLenum type = static_cast<GLenum>(-1);
    if (Uniform) {
        gl::GetActiveUniform(program, static_cast<GLuint>(index), maxLength, nullptr, &size, &type, name.data());
    } else {
        gl::GetActiveAttrib(program, static_cast<GLuint>(index), maxLength, nullptr, &size, &type, name.data());
    }
    se::Class* infoClass = JSBClassRegistry::classOf<WebGLActiveInfo>();
    if (size == -1 || type == static_cast<GLenum>(-1) || infoClass == nullptr) return result;
    se::Object* info = se::Object::createObjectWithClass(infoClass);
    info->setProperty("size", se::Value(size));
    info->setProperty("type", se::Value(type));
    info->setProperty("name", se::Value(std::string(name.data())));
    return objectValue(info);
}

// The rows that name these two versions are compiled in another source file, while the template's
// body is visible only here. Without the explicit instantiations the program would not link.
template se::Value activeInfo<false>(GLuint, GLint);
template se::Value activeInfo<true>(GLuint, GLint);

se::Value supportedExtensions() {
    const auto* text = reinterpret_cast<const char*>(gl::GetString(GL_EXTENSIONS));
    std::vector<std::string> names;
    std::string current;
    // Runs of separators make no empty names.
    for (const char* p = text != nullptr ? text : ""; *p != '\0'; ++p) {
        if (*p == ' ' || *p == ',') {
            // A moved-from string has no guaranteed content, so the clear after it is needed
            // before the next name is collected.
            if (!current.empty()) names.push_back(std::move(current));
            current.clear();
        } else {
            current.push_back(*p);
        }
    }
    // The last name has no separator after it and would be lost without this step. "GL_A, GL_B"
    // yields GL_A at the comma, nothing at the space and GL_B here.
    if (!current.empty()) names.push_back(std::move(current));
    engine::Configuration* config = engine::Configuration::getInstance();
    // These are added under their script names straight away. scriptExtensionName looks for GL
    // names, so it leaves them unchanged in the loop below.
    if (config != nullptr && config->supportsFloatTexture()) names.emplace_back("OES_texture_float");
    if (config != nullptr && config->supportsETC2()) names.emplace_back("WEBGL_compressed_texture_etc");
    if (config != nullptr && config->supportsStandardDerivatives()) names.emplace_back("OES_standard_derivatives");
    se::Object* arr = se::Object::createArrayObject(0);
    if (arr == nullptr) return se::Value();
    for (uint32_t i = 0; i < names.size(); ++i) {
        const char* renamed = scriptExtensionName(names[i]);
        arr->setArrayElement(i, se::Value(renamed != nullptr ? std::string(renamed) : names[i]));
    }
    return objectValue(arr);
}

// Answers the very script objects createShader made, through
// shaderScriptObjectMap; shaders it does not hold leave no element.
jsb::Verdict<se::Value> attachedShaders(WebGLProgram* programObject) {
    // The wrapper is taken instead of the bare GL name so that a null program can be told apart
    // below when the error is chosen.
    const GLuint program = Obj<WebGLProgram>::gl(programObject);
    GLint count = 0;
    gl::GetProgramiv(program, GL_ATTACHED_SHADERS, &count);
    // The error that GL reports is kept for a real program; a null one is
    // always GL_INVALID_VALUE, whatever older error GL still held.
    if (const GLenum error = gl::GetError())
        return {se::Value(), programObject == nullptr ? GLenum(GL_INVALID_VALUE) : error};
    if (count < 0) count = 0;
    std::vector<GLuint> names(static_cast<size_t>(count), 0);
    GLsizei written = 0;
    // GL is not asked when nothing is attached, which avoids passing it an empty vector's pointer;
    // the script then gets an empty array and not null.
    if (count > 0) gl::GetAttachedShaders(program, count, &written, names.data());
    se::Value result;
    result.setNull();
    se::Object* arr = se::Object::createArrayObject(static_cast<size_t>(count));
    if (arr == nullptr) return {result};
    uint32_t next = 0;
    for (GLuint name : names) {
        auto it = shaderScriptObjectMap().find(name);
        // next moves on only when a shader is found, so there are no holes between the found ones:
        // for names 5, 6 and 7 with 6 unknown, elements 0 and 1 are set.
        if (it != shaderScriptObjectMap().end()) arr->setArrayElement(next++, it->second);
    }
    return {objectValue(arr)};
}

se::Value programInfoLog(GLuint program) {
    return textQuery(program, getProgramivEntry, GL_INFO_LOG_LENGTH, programInfoLogEntry);
}

// GL is asked before the name is sorted, so a name GL does not know still raises GL's own error
// while the value stays null. A name GL accepts but the switch does not list also gives null.
se::Value programParameter(GLuint program, GLenum pname) {
    se::Value result;
    result.setNull();
    GLint value = 0;
    gl::GetProgramiv(program, pname, &value);
    switch (pname) {
        case GL_DELETE_STATUS:
        case GL_LINK_STATUS:
        case GL_VALIDATE_STATUS: result.setBoolean(value > 0); break;
        case GL_ATTACHED_SHADERS:
        case GL_ACTIVE_UNIFORMS:
        case GL_ACTIVE_ATTRIBUTES: result.setInt32(value); break;
        default: break; // stays null
    }
    return result;
}

se::Value shaderInfoLog(GLuint shader) {
    return textQuery(shader, getShaderivEntry, GL_INFO_LOG_LENGTH, shaderInfoLogEntry);
}

se::Value shaderSourceText(GLuint shader) {
    return textQuery(shader, getShaderivEntry, GL_SHADER_SOURCE_LENGTH, shaderSourceEntry);
}

se::Value shaderParameter(GLuint shader, GLenum pname) {
    GLint value = 0;
    gl::GetShaderiv(shader, pname, &value);
    // The two status names become booleans and everything else goes out as the number GL gave:
    // GL_SHADER_TYPE of a vertex shader answers 35633. Unlike programParameter, an unlisted name
    // gives a number and not null.
    if (pname == GL_DELETE_STATUS || pname == GL_COMPILE_STATUS) return se::Value(value != 0);
    return se::Value(static_cast<int32_t>(value));
}

// The answer is a float even for parameters that are enums. Those are small enough to be exact,
// GL_LINEAR coming back as 9729.0.
GLfloat texParameter(GLenum target, GLenum pname) {
    GLfloat value = 0.0f;
    gl::GetTexParameterfv(target, pname, &value);
    return value;
}

// Judges the target and the parameter name but not the attachment, which is left for GL to refuse.
GLenum framebufferAttachmentParameterRule(GLenum target, GLenum, GLenum pname) {
    if (target != GL_FRAMEBUFFER ||
        (pname != GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE && pname != GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME &&
         pname != GL_FRAMEBUFFER_ATTACHMENT_TEXTURE_LEVEL && pname != GL_FRAMEBUFFER_ATTACHMENT_TEXTURE_CUBE_MAP_FACE))
        return GL_INVALID_ENUM;
    return GL_NO_ERROR;
}

se::Value framebufferAttachmentParameter(GLenum, GLenum attachment, GLenum pname) {
    GLint value = 0;
    gl::GetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, attachment, pname, &value);
    se::Value result;
    if (pname != GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME) {
        result.setInt32(value);
        return result;
    }
    GLint type = GL_NONE;
    // The number alone does not say what is attached, because a texture and a renderbuffer can
    // both be named 3. The type selects the map; with nothing attached it is GL_NONE and the
    // answer is null.
    gl::GetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, attachment, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE, &type);
    const GLObjectMap* map = type == GL_TEXTURE        ? &glTextureObjectMap()
                             : type == GL_RENDERBUFFER ? &glRenderbufferObjectMap()
                                                       : nullptr;
    if (map == nullptr) {
        result.setNull();
    } else if (!webglObjectForName(*map, static_cast<uint32_t>(value), &result)) {
        // An attached object that has no wrapper in the map is answered by its bare GL number.
        result.setInt32(value);
    }
    return result;
}

namespace {

// The uniform's type, found by the location of each active uniform; -1 when
// none has this location (only an array's first element can match).
GLint uniformTypeAt(GLuint program, GLint location) {
    GLint count = 0;
    GLint maxLength = 0;
    gl::GetProgramiv(program, GL_ACTIVE_UNIFORMS, &count);
    gl::GetProgramiv(program, GL_ACTIVE_UNIFORM_MAX_LENGTH, &maxLength);
    if (maxLength < 0) maxLength = 0;
    std::vector<GLchar> name(static_cast<size_t>(maxLength) + 1, 0);
    for (GLint i = 0; i < count; ++i) {
        GLint size = 0;
        GLenum type = 0;
        // Empties the name before each query, so that a refused index cannot be matched by the
        // name left over from the previous one.
        name[0] = '\0';
        gl::GetActiveUniform(program, static_cast<GLuint>(i), maxLength + 1, nullptr, &size, &type, name.data());
        // Active uniforms are listed by index, which is not their location, so each name is sent
        // back to GL to learn its location. This costs two GL calls per uniform until one matches.
        if (gl::GetUniformLocation(program, name.data()) == location) return static_cast<GLint>(type);
    }
    return -1;
}

} // namespace

jsb::Verdict<se::Value> uniformValue(GLuint program, GLuint locationArg) {
    using TA = se::Object::TypedArrayType;
    const auto location = static_cast<GLint>(locationArg);
    const GLint type = uniformTypeAt(program, location);
    se::Value result;
    // GL writes as many values as the uniform's type holds, without being told the room available.
    // Sixteen floats fit a 4x4 matrix and four integers fit the longest integer or boolean vector;
    // a larger type would need larger buffers.
    GLfloat floats[16] = {0.0f};
    GLint ints[4] = {0, 0, 0, 0};
    auto floatArray = [&](size_t n) {
        gl::GetUniformfv(program, location, floats);
        result = typedArrayValue(TA::FLOAT32, floats, n * sizeof(GLfloat));
    };
    switch (type) {
        case GL_INT:
        case GL_SAMPLER_2D:
        case GL_SAMPLER_CUBE:
            gl::GetUniformiv(program, location, ints);
            result.setInt32(ints[0]);
            break;
        case GL_FLOAT:
            gl::GetUniformfv(program, location, floats);
            result.setFloat(floats[0]);
            break;
        case GL_FLOAT_VEC2: floatArray(2); break;
        case GL_FLOAT_VEC3: floatArray(3); break;
        case GL_FLOAT_VEC4:
        case GL_FLOAT_MAT2: floatArray(4); break;
        case GL_FLOAT_MAT3: floatArray(9); break;
        case GL_FLOAT_MAT4: floatArray(16); break;
        case GL_INT_VEC2:
        case GL_INT_VEC3:
        case GL_INT_VEC4:
            gl::GetUniformiv(program, location, ints);
            // The vector enums follow each other, so the distance from GL_INT_VEC2 gives the
            // length: GL_INT_VEC3 is one further, 1 + 2 = 3 elements or 12 bytes. The boolean
            // vectors below use the same sum.
            result = typedArrayValue(TA::INT32, ints, static_cast<size_t>(type - GL_INT_VEC2 + 2) * sizeof(GLint));
            break;
        case GL_BOOL:
            gl::GetUniformiv(program, location, ints);
            result.setBoolean(ints[0] != 0);
            break;
        case GL_BOOL_VEC2:
        case GL_BOOL_VEC3:
        case GL_BOOL_VEC4:
            gl::GetUniformiv(program, location, ints);
            result = booleanArrayValue(ints, static_cast<uint32_t>(type - GL_BOOL_VEC2 + 2));
            break;
        // The type itself leaves in the place where attachedShaders puts a GL error, for the row's
        // UniformTypeReports to interpret. When no uniform has the location, the -1 arrives there
        // as 0xFFFFFFFF.
        default: return {se::Value(), static_cast<uint32_t>(type)};
    }
    return {result};
}

bool GetParameter(se::State& s, const jsb::Site& site) {
    const se::ValueArray& args = s.args();
    if (args.empty()) {
        jsb::reportError(site.file, site.line, "Wrong argument count passed to gl.getParameter, expected: %d, get: %d",
                         1, 0);
        return false;
    }
    // Read without a type test: what is not a number reads as 0.
    const se::Value& arg = args[0];
    // An argument read as 0 matches no case in parameterValue, so a string or an object ends up as
    // the printed message and null, and the call still succeeds.
    const auto pname = static_cast<GLenum>(arg.isNumber() || arg.isBoolean() ? arg.toInt32() : 0);
    s.rval() = parameterValue(pname);
    return true;
}

// Answers from a fixed table, the same on every device, without asking GL.
bool GetShaderPrecisionFormat(se::State& s, const jsb::Site& site) {
    // Every refusal below reports its own message and returns false before s.rval() is touched.
    // Arguments beyond the second are ignored.
    const se::ValueArray& args = s.args();
    if (args.size() < 2) {
        failArguments(site, "Invalid number of arguments");
        return false;
    }
    uint32_t shaderType = 0;
    uint32_t precisionType = 0;
    if (!seval_to_uint32(args[0], &shaderType)) {
        failArguments(site, "Convert shadertype failed!");
        return false;
    }
    if (!seval_to_uint32(args[1], &precisionType)) {
        failArguments(site, "Convert precisiontype failed!");
        return false;
    }
    if (shaderType != GL_FRAGMENT_SHADER && shaderType != GL_VERTEX_SHADER) {
        jsb::reportError(site.file, site.line, "Unsupported shadertype: %u", shaderType);
        return false;
    }
    // The six precision names are consecutive, the three float ones before the three integer ones,
    // so one range test covers them all.
    if (precisionType < GL_LOW_FLOAT || precisionType > GL_HIGH_INT) {
        jsb::reportError(site.file, site.line, "Unsupported precisiontype: %u", precisionType);
        return false;
    }
    // Splits the range at its middle: up to GL_HIGH_FLOAT the format is that of a 32-bit float,
    // above it that of a 32-bit integer, whose precision is 0. Low, medium and high get the same
    // answer, and the shader type has no influence on it.
    const PrecisionFormat format =
        precisionType <= GL_HIGH_FLOAT ? PrecisionFormat{127, 127, 23} : PrecisionFormat{31, 30, 0};
    se::Object* obj = se::Object::createPlainObject();
    obj->setProperty("rangeMin", se::Value(format.rangeMin));
    obj->setProperty("rangeMax", se::Value(format.rangeMax));
    obj->setProperty("precision", se::Value(format.precision));
    s.rval() = objectValue(obj);
    return true;
}

} // namespace glbinding
