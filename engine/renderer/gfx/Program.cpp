/*
 * Builds a GL program from two shader sources and uploads uniform values to it. init only stores
 * the sources; link compiles them, links, and then asks GL for the active attributes and uniforms,
 * giving each a name hash for lookup. Each uniform also gets a setter chosen by its GL type, and
 * Uniform::setUniform calls it after limiting the element count to what both the shader and the
 * caller's data hold. glUniform calls act on the program in use, so this program must be current
 * before values are set.
 */
#include "engine/renderer/gfx/Program.h"

#include "engine/foundation/Log.h"
#include "engine/foundation/StartupTimes.h"
#include "engine/foundation/math/MathBase.h"
#include "engine/renderer/gfx/NameHash.h"

#include <malloc.h>

#include <vector>

namespace engine {
namespace renderer {

namespace {

// Counts up with each init, so initialising the same object again gives it a new id.
uint32_t nextProgramId = 0;

const float* asFloats(const void* data) { return static_cast<const float*>(data); }
const GLint* asInts(const void* data) { return static_cast<const GLint*>(data); }

// The setters share one signature so that a uniform can hold any of them as its callback. An
// elementType of 1 means the data holds ints; any other value is read as floats, which lets a
// float property drive an int, bool or sampler uniform.
void setScalarInt(GLint location, GLsizei, const void* data, uint8_t elementType) {
    // A float of an effect property may be NaN or out of range: saturate.
    const GLint value = elementType == 1 ? asInts(data)[0] : truncToInt32(asFloats(data)[0]);
    gl::Uniform1i(location, value);
}
void setScalarFloat(GLint location, GLsizei, const void* data, uint8_t) { gl::Uniform1f(location, asFloats(data)[0]); }
// The setters from here on ignore elementType and pass the 4-byte values to GL unchanged, so data
// must already hold ints for the iv forms and floats for the fv and matrix forms.
void set1iv(GLint l, GLsizei c, const void* d, uint8_t) { gl::Uniform1iv(l, c, asInts(d)); }
void set2iv(GLint l, GLsizei c, const void* d, uint8_t) { gl::Uniform2iv(l, c, asInts(d)); }
void set3iv(GLint l, GLsizei c, const void* d, uint8_t) { gl::Uniform3iv(l, c, asInts(d)); }
void set4iv(GLint l, GLsizei c, const void* d, uint8_t) { gl::Uniform4iv(l, c, asInts(d)); }
void set1fv(GLint l, GLsizei c, const void* d, uint8_t) { gl::Uniform1fv(l, c, asFloats(d)); }
void set2fv(GLint l, GLsizei c, const void* d, uint8_t) { gl::Uniform2fv(l, c, asFloats(d)); }
void set3fv(GLint l, GLsizei c, const void* d, uint8_t) { gl::Uniform3fv(l, c, asFloats(d)); }
void set4fv(GLint l, GLsizei c, const void* d, uint8_t) { gl::Uniform4fv(l, c, asFloats(d)); }
// The matrices are sent with transpose GL_FALSE, the only value GL ES 2 accepts, so the data has
// to be column-major.
void setMat2(GLint l, GLsizei c, const void* d, uint8_t) { gl::UniformMatrix2fv(l, c, GL_FALSE, asFloats(d)); }
void setMat3(GLint l, GLsizei c, const void* d, uint8_t) { gl::UniformMatrix3fv(l, c, GL_FALSE, asFloats(d)); }
void setMat4(GLint l, GLsizei c, const void* d, uint8_t) { gl::UniformMatrix4fv(l, c, GL_FALSE, asFloats(d)); }

Program::SetUniformCallback singleValueSetter(GLenum type) {
    switch (type) {
        case GL_INT:
        case GL_BOOL:
        case GL_SAMPLER_2D:
        case GL_SAMPLER_CUBE: return setScalarInt;
        case GL_FLOAT: return setScalarFloat;
        case GL_FLOAT_VEC2: return set2fv;
        case GL_FLOAT_VEC3: return set3fv;
        case GL_FLOAT_VEC4: return set4fv;
        case GL_INT_VEC2:
        case GL_BOOL_VEC2: return set2iv;
        case GL_INT_VEC3:
        case GL_BOOL_VEC3: return set3iv;
        case GL_INT_VEC4:
        case GL_BOOL_VEC4: return set4iv;
        case GL_FLOAT_MAT2: return setMat2;
        case GL_FLOAT_MAT3: return setMat3;
        case GL_FLOAT_MAT4: return setMat4;
        // Null marks a type without a setter; setUniform then does nothing.
        default: return nullptr;
    }
}

// Only the scalar types need another setter for arrays, because their single-value forms ignore
// the count. The vector and matrix setters already pass it on.
Program::SetUniformCallback arraySetter(GLenum type) {
    switch (type) {
        case GL_INT:
        case GL_BOOL:
        case GL_SAMPLER_2D:
        case GL_SAMPLER_CUBE: return set1iv;
        case GL_FLOAT: return set1fv;
        default: return singleValueSetter(type);
    }
}

std::string infoLog(bool program, GLuint name) {
    GLint length = 0;
    if (program)
        gl::GetProgramiv(name, GL_INFO_LOG_LENGTH, &length);
    else
        gl::GetShaderiv(name, GL_INFO_LOG_LENGTH, &length);
    if (length < 1) return std::string();
    // The extra zero byte keeps the text terminated whatever the driver writes.
    std::vector<char> text(static_cast<size_t>(length) + 1, '\0');
    if (program)
        gl::GetProgramInfoLog(name, length, nullptr, text.data());
    else
        gl::GetShaderInfoLog(name, length, nullptr, text.data());
    return std::string(text.data());
}

} // namespace

// Number of 4-byte values in one element of the type. 0 means the type is not supported: link
// leaves such uniforms out and setUniform refuses them.
uint32_t Program::uniformElementValues(GLenum type) {
    switch (type) {
        case GL_INT:
        case GL_BOOL:
        case GL_SAMPLER_2D:
        case GL_SAMPLER_CUBE:
        case GL_FLOAT: return 1;
        case GL_FLOAT_VEC2:
        case GL_INT_VEC2:
        case GL_BOOL_VEC2: return 2;
        case GL_FLOAT_VEC3:
        case GL_INT_VEC3:
        case GL_BOOL_VEC3: return 3;
        case GL_FLOAT_VEC4:
        case GL_INT_VEC4:
        case GL_BOOL_VEC4:
        case GL_FLOAT_MAT2: return 4;
        case GL_FLOAT_MAT3: return 9;
        case GL_FLOAT_MAT4: return 16;
        default: return 0;
    }
}

// count is in elements of the uniform's type and byteSize is the length of data. The smaller of
// count, the array size and the whole elements in byteSize wins. For a vec4 array of size 8, count
// 10 and 96 bytes: the array size limits 10 to 8, then 96 / 16 = 6 elements are sent.
void Program::Uniform::setUniform(const void* data, uint8_t elementType, size_t count, size_t byteSize) const {
    if (!callback || !data) return;
    size_t elements = count;
    // A size of -1 marks a uniform that is no array; link sets it.
    if (size == -1)
        elements = 1;
    else if (size > 0 && static_cast<size_t>(size) < count)
        elements = static_cast<size_t>(size);
    const size_t elementBytes = static_cast<size_t>(uniformElementValues(type)) * 4u;
    if (elementBytes == 0) return;
    const size_t available = byteSize / elementBytes;
    if (elements > available) elements = available;
    // Data shorter than one element uploads nothing, and the uniform keeps its earlier value.
    if (elements == 0) return;
    callback(location, static_cast<GLsizei>(elements), data, elementType);
}

// GL ignores the name 0, so a program that never linked needs no check. The context must still be
// current.
Program::~Program() { gl::DeleteProgram(_glID); }

// Best called after a batch of links: a later compile is still allowed, but GL then has to bring
// its compiler back.
void Program::releaseCompiler() {
    // Mesa keeps its compiler's built-in function library (some 6 MiB in small
    // blocks) from the first compile on. The host keeps freed heap for its
    // frames (trim threshold), so without the trim the pages would stay.
    gl::ReleaseShaderCompiler();
    malloc_trim(0);
}

// Makes no GL call. The sources are copied because link may run long after the caller's strings
// are gone; true does not mean that the shaders compile.
bool Program::init(DeviceGraphics* device, const char* vertexSource, const char* fragmentSource) {
    _device = device;
    _vertSource = vertexSource ? vertexSource : "";
    _fragSource = fragmentSource ? fragmentSource : "";
    _id = nextProgramId++;
    _linked = false;
    return true;
}

// Returns 0 when compilation fails, after logging the source and the compiler's message.
GLuint Program::compileShader(GLenum type, const std::string& source) {
    const GLuint shader = gl::CreateShader(type);
    const GLchar* text = source.c_str();
    // Null lengths make GL read the text up to its terminating zero.
    gl::ShaderSource(shader, 1, &text, nullptr);
    gl::CompileShader(shader);
    GLint status = GL_FALSE;
    gl::GetShaderiv(shader, GL_COMPILE_STATUS, &status);
    if (status == GL_TRUE) return shader;

    GLint sourceLength = 0;
    gl::GetShaderiv(shader, GL_SHADER_SOURCE_LENGTH, &sourceLength);
    // The source is read back from GL, so the log shows what the compiler was given. The reported
    // length includes the terminator, and the extra byte covers a length of 0.
    std::vector<char> readBack(static_cast<size_t>(sourceLength > 0 ? sourceLength : 0) + 1, '\0');
    if (sourceLength > 0) gl::GetShaderSource(shader, sourceLength, nullptr, readBack.data());
    engine::log("E/renderer (86): ERROR: Failed to compile shader:\n%s", readBack.data());
    engine::log("E/renderer (89): %s", infoLog(false, shader).c_str());
    return 0;
}

// Does nothing once it has succeeded. After a failure _linked stays false and _glID is untouched,
// so the caller can tell from them, and the next call compiles again.
void Program::link() {
    if (_linked) return;
    startup::Timer timer(startup::Phase::ShaderCompiles);

    const GLuint vertexShader = compileShader(GL_VERTEX_SHADER, _vertSource);
    if (!vertexShader) return;
    const GLuint fragmentShader = compileShader(GL_FRAGMENT_SHADER, _fragSource);
    if (!fragmentShader) {
        gl::DeleteShader(vertexShader);
        return;
    }

    const GLuint program = gl::CreateProgram();
    gl::AttachShader(program, vertexShader);
    gl::AttachShader(program, fragmentShader);
    gl::LinkProgram(program);
    GLint status = GL_FALSE;
    gl::GetProgramiv(program, GL_LINK_STATUS, &status);
    if (status != GL_TRUE) {
        engine::log("E/renderer (293): ERROR: Failed to link program: %u", program);
        engine::log("E/renderer (295): %s", infoLog(true, program).c_str());
        gl::DeleteShader(vertexShader);
        gl::DeleteShader(fragmentShader);
        gl::DeleteProgram(program);
        return;
    }
    // Shaders still attached are only marked for deletion; GL frees them along with the program.
    gl::DeleteShader(vertexShader);
    gl::DeleteShader(fragmentShader);
    _glID = program;

    GLint count = 0, maxLength = 0;
    gl::GetProgramiv(program, GL_ACTIVE_ATTRIBUTES, &count);
    gl::GetProgramiv(program, GL_ACTIVE_ATTRIBUTE_MAX_LENGTH, &maxLength);
    if (count > 0 && maxLength > 0) {
        std::vector<char> name(static_cast<size_t>(maxLength) + 1, '\0');
        for (GLint i = 0; i < count; ++i) {
            GLint size = 0;
            GLenum type = 0;
            // If the query fails, the name is then empty instead of being left over from the
            // previous entry.
            name[0] = '\0';
            gl::GetActiveAttrib(program, static_cast<GLuint>(i), maxLength, nullptr, &size, &type, name.data());
            name[static_cast<size_t>(maxLength)] = '\0';
            Attribute attribute;
            attribute.name = name.data();
            // The index i is only a position in GL's list, not the location, so the location has
            // to be asked for by name.
            attribute.location = gl::GetAttribLocation(program, name.data());
            // Built-ins such as gl_VertexID report -1; the device drives
            // locations 0 to 15 only.
            if (attribute.location < 0 || attribute.location > 15) continue;
            attribute.hash = hashName(attribute.name);
            attribute.size = size;
            attribute.type = type;
            _attributes.push_back(std::move(attribute));
        }
    }

    // A failed query leaves its output untouched; without the reset the attribute numbers would be
    // taken for uniform numbers.
    count = 0;
    maxLength = 0;
    gl::GetProgramiv(program, GL_ACTIVE_UNIFORMS, &count);
    gl::GetProgramiv(program, GL_ACTIVE_UNIFORM_MAX_LENGTH, &maxLength);
    if (count > 0 && maxLength > 0) {
        std::vector<char> nameBuffer(static_cast<size_t>(maxLength) + 1, '\0');
        for (GLint i = 0; i < count; ++i) {
            GLint size = 0;
            GLenum type = 0;
            nameBuffer[0] = '\0';
            gl::GetActiveUniform(program, static_cast<GLuint>(i), maxLength, nullptr, &size, &type, nameBuffer.data());
            nameBuffer[static_cast<size_t>(maxLength)] = '\0';
            std::string name = nameBuffer.data();
            bool isArray = false;
            if (maxLength >= 4) {
                // GL reports an array by its first element, such as "u_joints[0]". Cutting at the
                // bracket stores and hashes it as "u_joints", and GL accepts that form for the
                // location too.
                const size_t bracket = name.rfind('[');
                if (bracket != std::string::npos) {
                    name.resize(bracket);
                    isArray = true;
                }
            }
            // Types beyond GL ES 2 (unsigned, 3D and array samplers...) are
            // not driven by the device.
            if (uniformElementValues(type) == 0) continue;

            Uniform uniform;
            uniform.location = gl::GetUniformLocation(program, name.c_str());
            // An error is logged but does not drop the uniform. glGetError also returns errors
            // recorded by earlier GL calls, so the named uniform need not be the cause.
            const GLenum error = gl::GetError();
            if (error != GL_NO_ERROR)
                engine::log("E/renderer (371): error: 0x%x  uniformName: %s", error, name.c_str());
            uniform.name = name;
            uniform.hash = hashName(name);
            // An array of one element keeps size 1 and so differs from a plain uniform, which gets
            // -1; setUniform depends on this mark.
            uniform.size = isArray ? size : -1;
            uniform.type = type;
            uniform.callback = isArray ? arraySetter(type) : singleValueSetter(type);
            _uniforms.push_back(std::move(uniform));
        }
    }
    // Set last, when both tables are filled. Later calls return at the top, which also keeps them
    // from appending the same entries twice.
    _linked = true;
}

} // namespace renderer
} // namespace engine
