#pragma once

#include "engine/renderer/gfx/GraphicsHandle.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace engine {
namespace renderer {

class Program final : public GraphicsHandle {
public:
    // Called with (location, count, data, element type: 0 floats, 1 32-bit ints).
    using SetUniformCallback = void (*)(GLint location, GLsizei count, const void* data, uint8_t elementType);

    struct Attribute {
        std::string name;
        uint64_t hash = 0;
        GLsizei size = 0;
        GLint location = 0;
        GLenum type = 0;
    };

    class Uniform {
    public:
        std::string name;
        uint64_t hash = 0;
        GLint size = -1;
        GLint location = 0;
        GLenum type = 0;
        SetUniformCallback callback = nullptr;

        // Sends `count` elements of `data`, never more than `byteSize` bytes
        // hold: GL reads whole elements of the uniform's type.
        void setUniform(const void* data, uint8_t elementType, size_t count, size_t byteSize) const;
    };

    Program() = default;
    ~Program() override;

    bool init(DeviceGraphics* device, const char* vertexSource, const char* fragmentSource);
    void link();

    uint32_t getID() const { return _id; }
    // The program library's cache key of this program; 0 until it sets one.
    uint64_t getKey() const { return _key; }
    void setKey(uint64_t key) { _key = key; }
    bool isLinked() const { return _linked; }
    const std::vector<Attribute>& getAttributes() const { return _attributes; }
    const std::vector<Uniform>& getUniforms() const { return _uniforms; }
    const std::string& getVertexSource() const { return _vertSource; }
    const std::string& getFragmentSource() const { return _fragSource; }

    // Number of 32-bit values in one element of a uniform type, 0 for types
    // the device does not handle.
    static uint32_t uniformElementValues(GLenum type);
    // Lets the driver free its shader compiler until the next link, and gives
    // the heap it freed back to the system.
    static void releaseCompiler();

private:
    GLuint compileShader(GLenum type, const std::string& source);

    DeviceGraphics* _device = nullptr;
    std::vector<Attribute> _attributes;
    std::vector<Uniform> _uniforms;
    std::string _vertSource;
    std::string _fragSource;
    uint64_t _key = 0;
    uint32_t _id = 0;
    bool _linked = false;
};

} // namespace renderer
} // namespace engine
