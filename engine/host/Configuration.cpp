/*
 * Asks the GL driver once for its identity, limits and extensions and keeps the answers for the
 * rest of the process. The first getInstance() call creates the object and runs the queries, so a
 * GL context must be current by then. Engine code can read capabilities from members, while
 * getValue serves the string-keyed map that also holds a few fixed build entries.
 */
#include "engine/host/Configuration.h"

#include "engine/platform/gl/GLDispatch.h"

#include <cstring>
#include <new>
#include <regex>
#include <vector>

namespace engine {

namespace {
Configuration* sharedConfiguration = nullptr;

// A null answer from GL becomes an empty string, since building a std::string from null is
// undefined.
std::string glText(GLenum name) {
    const GLubyte* text = gl::GetString(name);
    return text ? std::string(reinterpret_cast<const char*>(text)) : std::string();
}
} // namespace

// If the allocation fails this returns null, and the next call tries again.
Configuration* Configuration::getInstance() {
    if (!sharedConfiguration) {
        sharedConfiguration = new (std::nothrow) Configuration();
        if (sharedConfiguration) sharedConfiguration->init();
    }
    return sharedConfiguration;
}

bool Configuration::init() {
    gatherGLInfo();
    _valueDict["compiled_with_profiler"] = Value(false);
    _valueDict["compiled_with_gl_state_cache"] = Value(true);
    _valueDict["build_type"] = Value("RELEASE");
    return true;
}

const Value& Configuration::getValue(const std::string& key) const {
    // Uses find because operator[] would add missing keys and cannot be called on a const map; an
    // unknown key yields Value::Null.
    auto it = _valueDict.find(key);
    return it == _valueDict.end() ? Value::Null : it->second;
}

bool Configuration::checkForGLExtension(const std::string& name) const {
    // This is a substring search over the whole extension list, so a partial name matches too:
    // "vertex_array_object" is found inside "GL_OES_vertex_array_object".
    return _glExtensions && std::strstr(_glExtensions, name.c_str()) != nullptr;
}

bool Configuration::detectETC2() {
    GLint count = 0;
    gl::GetIntegerv(GL_NUM_COMPRESSED_TEXTURE_FORMATS, &count);
    if (count <= 0) return false;
    std::vector<GLint> formats(static_cast<size_t>(count), 0);
    gl::GetIntegerv(GL_COMPRESSED_TEXTURE_FORMATS, formats.data());
    int found = 0;
    for (GLint format : formats)
        if (format == GL_COMPRESSED_RGB8_ETC2 || format == GL_COMPRESSED_RGBA8_ETC2_EAC) ++found;
    // Both the RGB and the RGBA format have to be listed; one alone gives a count of 1 and is not
    // enough.
    return found > 1;
}

void Configuration::gatherGLInfo() {
    _valueDict["gl.vendor"] = Value(glText(GL_VENDOR));
    _valueDict["gl.renderer"] = Value(glText(GL_RENDERER));
    const std::string version = glText(GL_VERSION);
    _valueDict["gl.version"] = Value(version);

    // regex_match has to cover the whole string, hence the trailing ".*": "OpenGL ES 3.0 build"
    // matches, "OpenGL ES 2.0" and an empty version do not.
    _isOpenglES3 = std::regex_match(version, std::regex("OpenGL ES 3.*"));

    // Has to be set before the extension checks below, which search this string. The pointer
    // refers to GL's own text and is not freed here.
    _glExtensions = reinterpret_cast<const char*>(gl::GetString(GL_EXTENSIONS));

    // Each capability is kept in its member and in the value map under its key.
    auto limit = [this](GLenum pname, GLint& member, const char* key) {
        gl::GetIntegerv(pname, &member);
        _valueDict[key] = Value(member);
    };
    auto extension = [this](bool& member, const char* name, const char* key) {
        member = checkForGLExtension(name);
        _valueDict[key] = Value(member);
    };

    _supportsETC2 = detectETC2();
    _valueDict["gl.supports_ETC2"] = Value(_supportsETC2);

    limit(GL_MAX_TEXTURE_SIZE, _maxTextureSize, "gl.max_texture_size");
    limit(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS, _maxTextureUnits, "gl.max_texture_units");
    limit(GL_MAX_SAMPLES, _maxSamplesAllowed, "gl.max_samples_allowed");

    extension(_supportsETC1, "GL_OES_compressed_ETC1_RGB8_texture", "gl.supports_ETC1");
    extension(_supportsS3TC, "GL_EXT_texture_compression_s3tc", "gl.supports_S3TC");
    extension(_supportsATITC, "GL_AMD_compressed_ATC_texture", "gl.supports_ATITC");
    extension(_supportsPVRTC, "GL_IMG_texture_compression_pvrtc", "gl.supports_PVRTC");
    // Set without asking GL, unlike its neighbours.
    _supportsNPOT = true;
    _valueDict["gl.supports_NPOT"] = Value(true);
    extension(_supportsBGRA8888, "GL_IMG_texture_format_BGRA888", "gl.supports_BGRA8888");
    extension(_supportsDiscardFramebuffer, "GL_EXT_discard_framebuffer", "gl.supports_discard_framebuffer");
    extension(_supportsMapBuffer, "GL_OES_mapbuffer", "gl.supports_OES_map_buffer");
    extension(_supportsOESDepth24, "GL_OES_depth24", "gl.supports_OES_depth24");
    extension(_supportsOESPackedDepthStencil, "GL_OES_packed_depth_stencil", "gl.supports_OES_packed_depth_stencil");

    if (_isOpenglES3) {
        _supportsStandardDerivatives = true;
        _supportsFloatTexture = true;
        _supportsShareableVAO = true;
    } else {
        extension(_supportsStandardDerivatives, "OES_standard_derivatives", "gl.supports_standard_derivatives");
        extension(_supportsFloatTexture, "GL_ARB_texture_float", "gl.supports_float_texture");
        extension(_supportsShareableVAO, "vertex_array_object", "gl.supports_vertex_array_object");
    }
}

} // namespace engine
