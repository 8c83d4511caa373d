#include "engine/host/Configuration.h"

#include "engine/platform/GLDispatch.h"

#include <cstring>
#include <new>
#include <regex>
#include <vector>

namespace engine {

namespace {
Configuration* sharedConfiguration = nullptr;

std::string glText(GLenum name) {
    const GLubyte* text = gl::GetString(name);
    return text ? std::string(reinterpret_cast<const char*>(text)) : std::string();
}
} // namespace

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
    auto it = _valueDict.find(key);
    return it == _valueDict.end() ? Value::Null : it->second;
}

bool Configuration::checkForGLExtension(const std::string& name) const {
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
    return found > 1;
}

void Configuration::gatherGLInfo() {
    _valueDict["gl.vendor"] = Value(glText(GL_VENDOR));
    _valueDict["gl.renderer"] = Value(glText(GL_RENDERER));
    const std::string version = glText(GL_VERSION);
    _valueDict["gl.version"] = Value(version);

    _isOpenglES3 = std::regex_match(version, std::regex("OpenGL ES 3.*"));

    _glExtensions = reinterpret_cast<const char*>(gl::GetString(GL_EXTENSIONS));

    _supportsETC2 = detectETC2();
    _valueDict["gl.supports_ETC2"] = Value(_supportsETC2);

    gl::GetIntegerv(GL_MAX_TEXTURE_SIZE, &_maxTextureSize);
    _valueDict["gl.max_texture_size"] = Value(_maxTextureSize);
    gl::GetIntegerv(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS, &_maxTextureUnits);
    _valueDict["gl.max_texture_units"] = Value(_maxTextureUnits);
    gl::GetIntegerv(GL_MAX_SAMPLES, &_maxSamplesAllowed);
    _valueDict["gl.max_samples_allowed"] = Value(_maxSamplesAllowed);

    _supportsETC1 = checkForGLExtension("GL_OES_compressed_ETC1_RGB8_texture");
    _valueDict["gl.supports_ETC1"] = Value(_supportsETC1);
    _supportsS3TC = checkForGLExtension("GL_EXT_texture_compression_s3tc");
    _valueDict["gl.supports_S3TC"] = Value(_supportsS3TC);
    _supportsATITC = checkForGLExtension("GL_AMD_compressed_ATC_texture");
    _valueDict["gl.supports_ATITC"] = Value(_supportsATITC);
    _supportsPVRTC = checkForGLExtension("GL_IMG_texture_compression_pvrtc");
    _valueDict["gl.supports_PVRTC"] = Value(_supportsPVRTC);
    _supportsNPOT = true;
    _valueDict["gl.supports_NPOT"] = Value(true);
    _supportsBGRA8888 = checkForGLExtension("GL_IMG_texture_format_BGRA888");
    _valueDict["gl.supports_BGRA8888"] = Value(_supportsBGRA8888);
    _supportsDiscardFramebuffer = checkForGLExtension("GL_EXT_discard_framebuffer");
    _valueDict["gl.supports_discard_framebuffer"] = Value(_supportsDiscardFramebuffer);
    _supportsMapBuffer = checkForGLExtension("GL_OES_mapbuffer");
    _valueDict["gl.supports_OES_map_buffer"] = Value(_supportsMapBuffer);
    _supportsOESDepth24 = checkForGLExtension("GL_OES_depth24");
    _valueDict["gl.supports_OES_depth24"] = Value(_supportsOESDepth24);
    _supportsOESPackedDepthStencil = checkForGLExtension("GL_OES_packed_depth_stencil");
    _valueDict["gl.supports_OES_packed_depth_stencil"] = Value(_supportsOESPackedDepthStencil);

    if (_isOpenglES3) {
        _supportsStandardDerivatives = true;
        _supportsFloatTexture = true;
        _supportsShareableVAO = true;
    } else {
        _supportsStandardDerivatives = checkForGLExtension("OES_standard_derivatives");
        _valueDict["gl.supports_standard_derivatives"] = Value(_supportsStandardDerivatives);
        _supportsFloatTexture = checkForGLExtension("GL_ARB_texture_float");
        _valueDict["gl.supports_float_texture"] = Value(_supportsFloatTexture);
        _supportsShareableVAO = checkForGLExtension("vertex_array_object");
        _valueDict["gl.supports_vertex_array_object"] = Value(_supportsShareableVAO);
    }
}

} // namespace engine
